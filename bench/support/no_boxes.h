#pragma once

#include "ui/prompter.h"

#include <cstdio>

namespace qv::bench {

// For the benchmarks that run the monitor: no box waits for a user, each is said on standard error
// under `who`'s name, and a question is answered no.
class NoBoxes final : public ui::Prompter {
public:
    explicit NoBoxes(const char* who)
        : m_who(who) {}

    void information(QWidget*, const QString& title, const QString& text) override {
        std::fprintf(stderr, "%s: unexpected box \"%s\": %s\n", m_who, qPrintable(title), qPrintable(text));
    }
    void error(QWidget*, const QString& title, const QString& text) override {
        information(nullptr, title, text);
    }
    bool question(QWidget*, const QString& title, const QString& text) override {
        information(nullptr, title, text);
        return false;
    }

private:
    const char* m_who;
};

} // namespace qv::bench
