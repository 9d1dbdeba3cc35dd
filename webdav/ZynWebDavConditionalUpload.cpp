// Uploads that never silently replace a change the user has not seen: the
// PUT is held to what the last listing showed of its target.
#include "webdav/ZynResManager.h"

namespace zyn {

namespace {

// If-Match compares strongly: a weak tag never matches, so holding an
// upload to one would refuse every upload.
bool Strong(const std::string& Tag) {
    return !Tag.empty() && Tag.rfind("W/", 0) != 0;
}

// An entity tag as the header wants it: quoted (some listings drop the quotes).
std::string Quoted(const std::string& Tag) {
    return Tag.front() == '"' ? Tag : "\"" + Tag + "\"";
}

} // namespace

bool TZynWebDav::AddUploadCondition(const std::string& URI) {
    if (!FConditionalUpload)
        return false;
    const std::string key = PathKey(URI);
    const TResource* listed = nullptr;
    for (const TEntry& E : FResources)
        if (E.Object != nullptr && PathKey(E.Object->FPath) == key) {
            listed = E.Object.get();
            break;
        }
    // This client's own upload since the listing is the latest state it knows.
    if (const auto own = FUploaded.find(key);
        own != FUploaded.end() && own->second.Listed == (listed != nullptr) &&
        (listed == nullptr || own->second.ListedETag == listed->FETag)) {
        if (!Strong(own->second.NewETag))
            return false; // no tag to hold it to
        FRequestHeaders.Add("If-Match: " + Quoted(own->second.NewETag));
        return true;
    }
    if (listed == nullptr) {
        FRequestHeaders.Add("If-None-Match: *");
        return true;
    }
    if (!Strong(listed->FETag))
        return false;
    FRequestHeaders.Add("If-Match: " + Quoted(listed->FETag));
    return true;
}

void TZynWebDav::RememberUpload(const std::string& URI) {
    const std::string key = PathKey(URI);
    TUploaded memory;
    for (const TEntry& E : FResources)
        if (E.Object != nullptr && PathKey(E.Object->FPath) == key) {
            memory.Listed = true;
            memory.ListedETag = E.Object->FETag;
            break;
        }
    memory.NewETag = AnswerHeader("ETag");
    FUploaded[key] = memory;
}

} // namespace zyn
