// The trusted list's text: split whole, fed in pieces cut anywhere, and read from a real file through
// TrustedList, in both line modes.
#include "check.h"
#include "platform/linux/posix_files.h"
#include "snapshot/path_flavour.h"
#include "snapshot/snapshots.h"
#include "trust/list_reader.h"
#include "trust/trusted_list.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace qv;

// A scratch folder for the run, with the list file in it, taken away at exit.
class Scratch {
public:
    Scratch() {
        const char* tmp = std::getenv("TMPDIR");
        m_path = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/qv-fuzz.XXXXXX";
        QV_FUZZ_CHECK(::mkdtemp(m_path.data()) != nullptr);
    }
    ~Scratch() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

const std::string& scratchFolder() {
    static const Scratch scratch;
    return scratch.path();
}

void checkLines(const ListLines& split, std::string_view text, bool lfEndsLine) {
    std::size_t bytes = 0;
    for (const std::string& line : split.lines) {
        QV_FUZZ_CHECK(line.find('\r') == std::string::npos);
        QV_FUZZ_CHECK(!lfEndsLine || line.find('\n') == std::string::npos);
        bytes += line.size();
    }
    // Only line ends are dropped: every CR, a LF right after one, and any LF when it ends lines.
    const auto endsLine = [&](std::size_t i) {
        return text[i] == '\r' || (text[i] == '\n' && (lfEndsLine || (i > 0 && text[i - 1] == '\r')));
    };
    std::size_t endBytes = 0;
    std::size_t lineEnds = 0; // a CR LF pair is one
    for (std::size_t i = 0; i < text.size(); ++i) {
        endBytes += endsLine(i) ? 1 : 0;
        lineEnds += endsLine(i) && !(text[i] == '\n' && i > 0 && text[i - 1] == '\r') ? 1 : 0;
    }
    QV_FUZZ_CHECK(bytes + endBytes == text.size());
    QV_FUZZ_CHECK(split.lines.size() == lineEnds + (split.lastLineEnded ? 0 : 1));
    QV_FUZZ_CHECK(split.lastLineEnded == (text.empty() || endsLine(text.size() - 1)));

    // Written back as the list writes lines, the text splits into the same lines.
    std::string written;
    for (const std::string& line : split.lines) {
        written.append(line).append("\r\n");
    }
    if (!split.lastLineEnded) {
        written.resize(written.size() - 2);
    }
    const ListLines again = splitListLines(written, lfEndsLine);
    QV_FUZZ_CHECK(again.lines == split.lines);
    QV_FUZZ_CHECK(again.lastLineEnded == split.lastLineEnded);
}

void checkMode(FuzzedDataProvider& cuts, std::string_view text, bool lfEndsLine) {
    const ListLines whole = splitListLines(text, lfEndsLine);
    checkLines(whole, text, lfEndsLine);

    // Pieces cut anywhere, a CR LF pair and empty pieces included, give the lines of the whole.
    ListReader reader(lfEndsLine);
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::size_t piece = cuts.ConsumeIntegralInRange<std::size_t>(0, rest.size());
        reader.feed(rest.substr(0, piece));
        rest.remove_prefix(piece);
        if (cuts.remaining_bytes() == 0) {
            reader.feed(rest);
            rest = {};
        }
    }
    const ListLines pieces = std::move(reader).finish();
    QV_FUZZ_CHECK(pieces.lines == whole.lines);
    QV_FUZZ_CHECK(pieces.lastLineEnded == whole.lastLineEnded);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string text = input.ConsumeRandomLengthString(size);
    checkMode(input, text, true);
    checkMode(input, text, false);

    // The file as TrustedList reads it, and the set a scan looks paths up in.
    PosixFileSystem files;
    const std::string listPath = scratchFolder() + "/trusted.txt";
    {
        std::ofstream file(listPath, std::ios::binary | std::ios::trunc);
        file.write(text.data(), static_cast<std::streamsize>(text.size()));
        QV_FUZZ_CHECK(file.good());
    }
    const PosixFlavour posix;
    const WindowsFlavour windows("C:\\Windows\\");
    for (const PathFlavour* flavour :
         {static_cast<const PathFlavour*>(&posix), static_cast<const PathFlavour*>(&windows)}) {
        SnapshotStore snapshots(files, *flavour, scratchFolder());
        BusyFlag busy;
        TrustedList list(files, *flavour, snapshots, busy, listPath, scratchFolder() + "/trusted.tmp");
        const auto read = list.read();
        QV_FUZZ_CHECK(read.has_value());
        const ListLines expected = splitListLines(text, flavour->lfEndsLine());
        QV_FUZZ_CHECK(read->lines == expected.lines);
        QV_FUZZ_CHECK(read->lastLineEnded == expected.lastLineEnded);
        const TrustedSet trusted(*read);
        for (const std::string& line : expected.lines) {
            QV_FUZZ_CHECK(trusted.contains(line));
        }
    }
    return 0;
}
