// Placeholder bodies, replaced by the real reading of response elements.
#include "webdav/ZynResManager.h"

namespace zyn {

void TResource::LoadFromResponse(const TZynXMLNode&) {}
void TResource::ResolveNames(std::string_view, std::string_view) {}
std::string ParentPath(std::string_view) { return "/"; }
TDateTime ParseISODate(std::string_view) { return 0; }

} // namespace zyn
