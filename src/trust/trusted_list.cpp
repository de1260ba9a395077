#include "trust/trusted_list.h"

#include <algorithm>
#include <vector>

namespace qv {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::size_t kReadChunk = std::size_t{64} << 10;

bool containsLine(const ListLines& list, const std::string& entry) {
    return std::find(list.lines.begin(), list.lines.end(), entry) != list.lines.end();
}

} // namespace

TrustedList::TrustedList(FileSystem& files, const PathFlavour& flavour, SnapshotStore& snapshots,
                         BusyFlag& busy, std::string listPath, std::string tempPath)
    : m_files(files)
    , m_flavour(flavour)
    , m_snapshots(snapshots)
    , m_busy(busy)
    , m_listPath(std::move(listPath))
    , m_tempPath(std::move(tempPath)) {}

std::optional<ListLines> TrustedList::read() {
    const auto file = m_files.openForReading(m_listPath, Links::Follow);
    if (!file) {
        return std::nullopt;
    }
    ListReader reader(m_flavour.lfEndsLine());
    std::vector<char> buffer(kReadChunk);
    for (;;) {
        const std::ptrdiff_t n = file->read(buffer.data(), buffer.size());
        if (n < 0) {
            return std::nullopt;
        }
        if (n == 0) {
            break;
        }
        reader.feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    }
    return std::move(reader).finish();
}

TrustedSet TrustedList::load() {
    const auto lines = read();
    return lines ? TrustedSet(*lines) : TrustedSet();
}

bool TrustedList::isTrusted(const std::string& path) {
    const auto lines = read();
    return lines && containsLine(*lines, path);
}

void TrustedList::trust(const std::string& path, const std::string& fileRoot) {
    BusyFlag::Hold busy(m_busy);
    // A list that cannot be read counts as not listing the path, as a missing one does.
    const auto lines = read();
    if (!lines || !containsLine(*lines, m_flavour.identity(path))) {
        appendLine(m_flavour.trimmed(path), !lines || lines->lastLineEnded);
    }
    m_snapshots.writeSign(path, fileRoot);
}

void TrustedList::revoke(const std::string& path) {
    BusyFlag::Hold busy(m_busy);
    // A list that cannot be read whole is left as it is: rewriting it would lose what was not read.
    const auto lines = read();
    if (!lines || !containsLine(*lines, m_flavour.identity(path))) {
        return;
    }
    std::string kept;
    for (const std::string& line : lines->lines) {
        if (line != path) {
            kept.append(line).append(kLineEnd);
        }
    }
    m_files.replace(m_listPath, m_tempPath, kept);
}

std::error_code TrustedList::printtofile(const std::string& path) {
    const auto lines = read();
    if (const std::error_code error = appendLine(m_flavour.identity(path), !lines || lines->lastLineEnded)) {
        return error;
    }
    m_snapshots.writeSign(path);
    return {};
}

std::error_code TrustedList::appendLine(std::string_view line, bool lastLineEnded) {
    // A line end inside the path would split it into other entries.
    if (line.find_first_of("\r\n") != std::string_view::npos) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    std::string bytes;
    if (!lastLineEnded) {
        bytes.append(kLineEnd);
    }
    bytes.append(line).append(kLineEnd);
    return m_files.append(m_listPath, bytes);
}

} // namespace qv
