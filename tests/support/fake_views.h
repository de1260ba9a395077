#pragma once

// The monitor's windows as the behaviour's tests give them: each records what it was told to show and
// reports what the test does as the user.

#include "app/views.h"

#include <optional>
#include <string>
#include <vector>

namespace qv::test {

class FakeMainView final : public app::MainView {
public:
    void listen(app::MainWindowEvents events) override { user = std::move(events); }
    void adjustLayout() override { steps.emplace_back("adjustLayout"); }
    void styleMessageBox() override { steps.emplace_back("styleMessageBox"); }
    void blendMessageBox() override { steps.emplace_back("blendMessageBox"); }
    void showFooter() override { steps.emplace_back("showFooter"); }
    void setWebAddress(const std::string& address) override { webAddress = address; }
    void showRows(const std::vector<ProcessRow>& shown) override {
        rows = shown;
        ++rowRebuilds;
    }
    void showLook(const VerdictLook& shown) override { look = shown; }
    void setMessage(const std::string& text) override { message = text; }
    void checkLevel(app::RefreshLevel level) override { m_level = level; }
    std::optional<app::RefreshLevel> checkedLevel() const override { return m_level; }
    void showWindow() override { setSeen(true); }
    bool isVisible() const override { return visible; }
    bool isSeen() const override { return seen; }
    void closeForSessionEnd() override {
        closedForSessionEnd = true;
        setSeen(false);
    }
    void selectTab(app::Tab shown) override { tab = shown; }
    void showPanes(const app::Panes& shown) override { panes = shown; }
    std::optional<ProcessRow> selectedRow() const override { return selected; }
    void fillPanel(const app::PanelContent& content) override { panel = content; }
    void showConnections(const std::vector<ProgramConnection>& shown) override {
        connections = shown;
        ++connectionRebuilds;
    }
    void prepareTrustedList() override { trustedEntries.reset(); }
    void showTrustedEntries(const std::vector<std::string>& entries) override { trustedEntries = entries; }
    std::vector<std::string> tickedEntries() const override { return ticked; }

    // The window comes into or goes out of sight, as the user would have it.
    void setSeen(bool now) {
        visible = now;
        if (seen != now) {
            seen = now;
            if (user.seenChanged) {
                user.seenChanged(now);
            }
        }
    }

    app::MainWindowEvents user;
    std::vector<std::string> steps;
    std::string webAddress;
    std::vector<ProcessRow> rows;
    int rowRebuilds = 0;
    std::optional<VerdictLook> look;
    std::string message;
    bool visible = false;
    bool seen = false;
    bool closedForSessionEnd = false;
    std::optional<app::Tab> tab;
    app::Panes panes;
    std::optional<ProcessRow> selected;
    // What the panel was filled with last; panes.detailPanel says whether it shows.
    std::optional<app::PanelContent> panel;
    std::vector<ProgramConnection> connections;
    int connectionRebuilds = 0;
    // None until the Programs tab's list is filled.
    std::optional<std::vector<std::string>> trustedEntries;
    std::vector<std::string> ticked;

private:
    std::optional<app::RefreshLevel> m_level = app::RefreshLevel::Medium;
};

class FakeTrayView final : public app::TrayView {
public:
    void listen(app::TrayEvents events) override { user = std::move(events); }
    void show(const std::string& shownTip, app::TrayPicture shownPicture, bool add) override {
        tip = shownTip;
        pictures.push_back(shownPicture);
        shown = shown || add;
    }
    void remove() override { shown = false; }
    void popUpMenu() override { ++menus; }
    std::chrono::milliseconds doubleClickTime() const override { return std::chrono::milliseconds(400); }

    app::TrayEvents user;
    std::string tip;
    std::vector<app::TrayPicture> pictures;
    bool shown = false;
    int menus = 0;
};

// The popups and tours made, each as it was last told.
class FakeWindowMaker final : public app::WindowMaker {
public:
    struct Alert {
        std::string programs;
        std::string title;
        std::string advice;
        std::optional<AlertPicture> picture;
        // What it stands on, and where it was put.
        app::AlertGround ground{{0, 0, 1920, 1080}, {0, 0, 1920, 1080}, 211, 399};
        std::optional<app::Point> place;
        bool shown = false;
        bool open = true;
        app::AlertEvents user;

        // The user closes it, or clicks it.
        void close();
        void click();
    };
    struct Tour {
        std::vector<int> pages; // shown, in turn
        int broughtForward = 0;
        bool open = true;
        app::TourEvents user;

        // The user closes it.
        void close();
    };

    std::unique_ptr<app::AlertView> makeAlert(app::AlertEvents events) override;
    std::unique_ptr<app::TourView> makeTour(app::TourEvents events) override;

    // The popup made last, if any.
    Alert* alert() { return alerts.empty() ? nullptr : alerts.back().get(); }
    // The popup made last, if it is still open.
    Alert* openAlert() { return alert() != nullptr && alert()->open ? alert() : nullptr; }

    std::vector<std::unique_ptr<Alert>> alerts;
    std::vector<std::unique_ptr<Tour>> tours;
};

// The windows of a test.
struct FakeViews {
    app::Views views() { return {main, tray, windows}; }

    FakeMainView main;
    FakeTrayView tray;
    FakeWindowMaker windows;
};

} // namespace qv::test
