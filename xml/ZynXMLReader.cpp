// Placeholder bodies, replaced by the reader's real implementation.
#include "xml/ZynXML.h"

namespace zyn {

TZynXMLReader::TZynXMLReader() : FRoot(std::make_unique<TZynXMLNode>()) {}
TZynXMLReader::~TZynXMLReader() = default;
void TZynXMLReader::LoadFromStream(TStream&) { FRoot->FChildren.Clear(); }

} // namespace zyn
