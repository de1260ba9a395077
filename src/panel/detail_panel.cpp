#include "panel/detail_panel.h"

namespace qv {
namespace {

constexpr std::size_t kFieldLength = 254;

std::string field(std::string text) {
    if (text.size() > kFieldLength) {
        text.resize(kFieldLength);
    }
    return text;
}

} // namespace

int readVersionStrings(DesktopEntries& entries, const std::string& path, VersionStrings& fields) {
    fields = VersionStrings{};
    const auto entry = entries.entryFor(path);
    if (!entry) {
        return 2;
    }
    fields.FileDescription = field(entry->name);
    fields.ProductName = field(entry->name);
    fields.InternalName = field(entry->fileName);
    fields.OriginalFileName = field(path.substr(path.rfind('/') + 1));
    fields.FileVersion = field(entry->version);
    fields.ProductVersion = field(entry->version);
    return 1;
}

FourthAction fourthActionFor(RowIcon icon) {
    return icon == RowIcon::Changed ? FourthAction::Recover : FourthAction::Delete;
}

DeleteLink deleteLinkFor(FourthAction action) {
    if (action == FourthAction::Recover) {
        return {"Recover This", "Replace this application with its last trusted copy"};
    }
    return {"Delete This", "Permanently remove the application from your computer."};
}

} // namespace qv
