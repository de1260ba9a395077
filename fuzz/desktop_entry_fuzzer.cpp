// Desktop-entry text: the keys of its main group, value escapes, booleans, application entries and
// their Exec lines, and the autostart entry we write and later read back.
#include "check.h"
#include "platform/linux/application_entry.h"
#include "platform/linux/autostart_entry.h"
#include "platform/linux/desktop_entry_text.h"

#include <algorithm>
#include <string>

namespace {

using namespace qv;

bool within(std::string_view part, std::string_view whole) {
    return part.empty() ||
           (part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size());
}

bool trimmed(std::string_view text) {
    constexpr std::string_view spaces = " \t\r";
    return text.empty() || (spaces.find(text.front()) == std::string_view::npos &&
                            spaces.find(text.back()) == std::string_view::npos);
}

std::string lowercase(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return lower;
}

// `program` alone on an Exec line, quoted as the autostart entry quotes it, the value's escapes undone.
std::string quotedArgument(std::string_view program) {
    return unescapedValue(execArgument(program));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const auto keys = mainGroupKeys(text);
    QV_FUZZ_CHECK(keys.size() <= static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
    for (const DesktopKey& key : keys) {
        QV_FUZZ_CHECK(within(key.key, text) && within(key.value, text));
        QV_FUZZ_CHECK(trimmed(key.key) && trimmed(key.value));
        QV_FUZZ_CHECK(key.key.find_first_of("=\n") == std::string_view::npos);
        QV_FUZZ_CHECK(key.value.find('\n') == std::string_view::npos);
        QV_FUZZ_CHECK(key.key.empty() || (key.key.front() != '#' && key.key.front() != '['));
    }

    const std::string value = unescapedValue(text);
    QV_FUZZ_CHECK(value.size() <= text.size());
    QV_FUZZ_CHECK(text.find('\\') != std::string_view::npos || value == text);

    const auto boolean = booleanValue(text);
    QV_FUZZ_CHECK(boolean == (lowercase(text) == "true"    ? std::optional(true)
                              : lowercase(text) == "false" ? std::optional(false)
                                                           : std::nullopt));

    if (const auto entry = parseApplicationEntry(text)) {
        QV_FUZZ_CHECK(entry->program.empty() ||
                      execProgram(quotedArgument(entry->program)) == entry->program);
    }

    // A program found in a line reads back the same once quoted alone.
    if (const auto program = execProgram(text)) {
        QV_FUZZ_CHECK(!program->empty());
        QV_FUZZ_CHECK(execProgram(quotedArgument(*program)) == program);
    }

    // The entry written for any program path is on, is an application, and names that program.
    const std::string program(text);
    const std::string autostart = autostartEntry(program);
    QV_FUZZ_CHECK(!isTurnedOff(autostart));
    const auto entry = parseApplicationEntry(autostart);
    QV_FUZZ_CHECK(entry.has_value());
    QV_FUZZ_CHECK(entry->name == "Quorvane");
    QV_FUZZ_CHECK(entry->program == execProgram(quotedArgument(program)).value_or(""));
    // No wrapper's name ends in ".bin", so such a program is named exactly.
    std::string binary = program;
    std::replace(binary.begin(), binary.end(), '/', '_');
    binary = "/opt/" + binary + ".bin";
    const auto binaryEntry = parseApplicationEntry(autostartEntry(binary));
    QV_FUZZ_CHECK(binaryEntry && binaryEntry->program == binary);
    return 0;
}
