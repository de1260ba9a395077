// The path flavours on arbitrary bytes: identities, trimming, normalisation, snapshot names and paths,
// and the replacement the Windows names are made with.
#include "check.h"
#include "snapshot/path_flavour.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <string>

namespace {

using namespace qv;

constexpr std::size_t kMaxNameBytes = 255;

std::size_t countOf(std::string_view text, char c) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), c));
}

// A short POSIX snapshot name decoded back into its path.
std::string decodedName(std::string_view name) {
    std::string path;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name.substr(i, 3) == "%25") {
            path += '%';
            i += 2;
        } else if (name.substr(i, 3) == "%5F") {
            path += '_';
            i += 2;
        } else {
            path += name[i] == '_' ? '/' : name[i];
        }
    }
    return path;
}

void checkPosix(std::string_view path) {
    const PosixFlavour posix;
    QV_FUZZ_CHECK(posix.identity(path) == path && posix.trimmed(path) == path &&
                  posix.normalisePath(path) == path);
    const std::string name = posix.snapshotName(path);
    QV_FUZZ_CHECK(name.size() <= kMaxNameBytes && name.ends_with(".dat"));
    QV_FUZZ_CHECK(name.find('/') == std::string::npos);
    QV_FUZZ_CHECK(name.find('\0') == std::string::npos || path.find('\0') != std::string_view::npos);
    // A name short enough is the path, one to one; a longer one is cut and ends in a hash of the whole.
    const std::string_view stem = std::string_view(name).substr(0, name.size() - 4);
    const std::size_t encodedSize = path.size() + 2 * (countOf(path, '%') + countOf(path, '_'));
    if (encodedSize + 4 <= kMaxNameBytes) {
        QV_FUZZ_CHECK(decodedName(stem) == path);
    } else {
        QV_FUZZ_CHECK(stem.size() == 217 && stem[200] == '~');
        QV_FUZZ_CHECK(stem.substr(201).find_first_not_of("0123456789abcdef") == std::string_view::npos);
    }
    QV_FUZZ_CHECK(posix.snapshotPath("/data", path) == "/data/cache/" + name);
}

void checkWindows(std::string_view path) {
    const WindowsFlavour windows("C:\\Windows\\");
    const std::string identity = windows.identity(path);
    QV_FUZZ_CHECK(identity.size() == path.size() && windows.identity(identity) == identity);
    QV_FUZZ_CHECK(
        !std::any_of(identity.begin(), identity.end(), [](char c) { return c >= 'A' && c <= 'Z'; }));

    const std::string_view trimmed = windows.trimmed(path);
    QV_FUZZ_CHECK(trimmed.empty() || (trimmed.front() != ' ' && trimmed.back() != ' '));
    QV_FUZZ_CHECK(path.find(trimmed) != std::string_view::npos);
    QV_FUZZ_CHECK(windows.trimmed(trimmed) == trimmed);

    // replaceFromRight replaces at most 50 of each character, one for one.
    const std::string normal = windows.normalisePath(path);
    const std::string name = windows.snapshotName(path);
    QV_FUZZ_CHECK(name.size() == normal.size() + 4);
    QV_FUZZ_CHECK(countOf(name, '\\') ==
                  countOf(normal, '\\') - std::min<std::size_t>(countOf(normal, '\\'), 50));
    QV_FUZZ_CHECK(countOf(name, ':') ==
                  countOf(normal, ':') - std::min<std::size_t>(countOf(normal, ':'), 50));
}

void checkReplaceFromRight(std::string source, std::string_view find, std::string_view replacement) {
    const std::string before = source;
    const std::string result = replaceFromRight(source, find, replacement);
    QV_FUZZ_CHECK(result == source);
    if (find.empty()) {
        QV_FUZZ_CHECK(result == before);
        return;
    }
    // With one character found and none of it put in, each of the rightmost 50 goes.
    if (find.size() == 1 && replacement.find(find[0]) == std::string_view::npos) {
        const std::size_t found = countOf(before, find[0]);
        const std::size_t replaced = std::min<std::size_t>(found, 50);
        QV_FUZZ_CHECK(countOf(result, find[0]) == found - replaced);
        QV_FUZZ_CHECK(result.size() == before.size() - replaced + replaced * replacement.size());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view path(reinterpret_cast<const char*>(data), size);
    checkPosix(path);
    checkWindows(path);

    FuzzedDataProvider input(data, size);
    const std::string find = input.ConsumeRandomLengthString(8);
    const std::string replacement = input.ConsumeRandomLengthString(8);
    checkReplaceFromRight(input.ConsumeRemainingBytesAsString(), find, replacement);
    return 0;
}
