#pragma once

#include "ui/form_roles.h"

#include <QSize>
#include <QString>
#include <array>

namespace qv::ui {

// What each control of the main window is for. The names they go by (objectName) are the form's,
// which the tests, the picture makers and the accessibility tools look them up by.
enum class MainRole {
    Window,
    Banner,
    BottomBar,
    SideBar,
    MonitorTab,
    ProgramsTab,
    UpdatesTab,
    Title,
    Maker,
    Help,
    RefreshTime,
    About,
    Exit,
    ProcessList,
    UpdatesNotice,
    TrustedList,
    RemoveThese,
    MessageBox,
    StatusBox,
    StatusPicture,
    Status,
    WebLink,
    Footer,
    NameBand,
    IconBox,
    ProgramName,
    ProgramPath,
    TrustThis,
    NotTrusted,
    UnloadThis,
    DeleteThis,
    ConnectionView,
};

using MainControl = FormControl<MainRole>;

namespace main_form {

constexpr Colour kWhite = 0xFFFFFF;
constexpr Colour kStartColour = 0x9FECD1; // the bars' colour before the first verdict
constexpr Colour kActionText = 0x014058;  // the panel's actions and "Remove these"
constexpr Colour kMakerText = 0x808080;
constexpr Colour kStatusFrame = 0xE0E0E0;

// Places in twips, from the form.
constexpr int kProcessListLeft = 1125;
constexpr int kMessageBoxTop = 900;
constexpr int kMessageBoxLeft = 4620; // plus the side bar's width
constexpr int kUpdatesNoticeIndent = 200;
constexpr int kRemoveTheseGap = 200;
constexpr int kBottomBarOverhang = 20;
constexpr int kConnectionColumns[] = {500, 600, 1700, 1400};
constexpr QSize kClientArea = twips(0, 0, 9990, 7890).size();

constexpr FormFontSpec kTopLinkFont{Face::FranklinGothicMedium, 11.25};
constexpr FormFontSpec kActionFont{Face::Arial, 11.25, true};
constexpr FormFontSpec kCaptionFont{Face::Arial, 11.25};
// Start-up's fonts of the trusted list and the message box.
constexpr FormFontSpec kTrustedListFont{Face::Arial, 11};
constexpr FormFontSpec kMessageFont{Face::Arial, 10};

// In stacking order, the lowest first: the banner lies under the captions, the bottom bar under the
// footer, the updates notice under the trusted list, the detail panel over all.
constexpr std::array kControls = {
    MainControl{MainRole::Window, "frmMain", QRect(QPoint(0, 0), kClientArea),
                "Quorvane - Free Realtime Application Monitor", nullptr, nullptr,
                FormFontSpec{Face::MsSansSerif, 8.25}},
    MainControl{MainRole::Banner, "Image1", twips(0, -720, 13335, 1545)},
    MainControl{MainRole::BottomBar, "Label10", twips(-10, 7670, 11655, 375)},
    MainControl{MainRole::SideBar, "Label13", twips(0, 2280, 1095, 5415)},
    MainControl{MainRole::MonitorTab, "Label8", twips(0, 840, 1095, 495), "  Monitor"},
    MainControl{MainRole::ProgramsTab, "Label11", twips(0, 1320, 1095, 495), "  Programs"},
    MainControl{MainRole::UpdatesTab, "Label12", twips(0, 1800, 1095, 495), "  Updates"},
    MainControl{MainRole::Title, "Label1", twips(180, 80, 4815, 375), "Quorvane", nullptr, nullptr,
                FormFontSpec{Face::FranklinGothicMedium, 15.75}},
    MainControl{MainRole::Maker, "Label5", twips(195, 480, 2775, 255), "the Quorvane developers", nullptr,
                nullptr, FormFontSpec{Face::Arial, 11.25}},
    MainControl{MainRole::Help, "Label16", twips(5520, 0, 735, 255), "Help", nullptr, nullptr, kTopLinkFont},
    MainControl{MainRole::RefreshTime, "Label4", twips(6240, 0, 1455, 255), "Refresh Time",
                "Smart detection is enabled", nullptr, kTopLinkFont},
    MainControl{MainRole::About, "Label9", twips(7680, 0, 1695, 255), "About Quorvane", "About Quorvane",
                nullptr, kTopLinkFont},
    MainControl{MainRole::Exit, "Label3", twips(9480, 0, 735, 255), "Exit", nullptr, nullptr, kTopLinkFont},
    MainControl{MainRole::ProcessList, "lvwProcesses", twips(kProcessListLeft, 810, 4395, 6810), nullptr,
                nullptr, "Running programs"},
    MainControl{MainRole::UpdatesNotice, "Label15", twips(10440, 1320, 3615, 1215),
                "This is an alpha release of Quorvane. The Update feature will be available in the full "
                "version of the program.",
                nullptr, nullptr, FormFontSpec{Face::Arial, 9.75}},
    // Its width is the process list's, whose place it takes on the Programs tab.
    MainControl{MainRole::TrustedList, "List2", twips(10440, 840, 4395, 6810), nullptr, nullptr,
                "Trusted programs"},
    MainControl{MainRole::RemoveThese, "Label14", twips(14880, 840, 1215, 615), "Remove these",
                "Remove these programs from your trusted list", nullptr, kActionFont},
    MainControl{MainRole::MessageBox, "Text1", twips(11160, 900, 3855, 3615), nullptr, nullptr, "Messages",
                FormFontSpec{Face::Arial, 8.25}},
    MainControl{MainRole::StatusBox, "Shape2", twips(5760, 6720, 3855, 615)},
    MainControl{MainRole::StatusPicture, "simg", twips(5880, 6840, 360, 330)},
    MainControl{MainRole::Status, "ssta", twips(6360, 6840, 3135, 255), "Initializing ...", nullptr, nullptr,
                FormFontSpec{Face::Arial, 9.75, true}},
    MainControl{MainRole::WebLink, "Label6", twips(8040, 7330, 1575, 255), nullptr, nullptr, nullptr,
                FormFontSpec{Face::MsSansSerif, 8.25, true}},
    MainControl{MainRole::Footer, "Label2", twips(5400, 7650, 4215, 375), "Quorvane Application Monitor",
                nullptr, nullptr, FormFontSpec{Face::Arial, 9}},
    MainControl{MainRole::NameBand, "Shape1", twips(5520, 840, 4575, 375)},
    MainControl{MainRole::IconBox, "pixSmall", twips(4470, 840, 240, 240)},
    MainControl{MainRole::ProgramName, "capPath", twips(5880, 840, 4095, 375), "Program Name", nullptr,
                nullptr, kCaptionFont},
    MainControl{MainRole::ProgramPath, "capVal", twips(5640, 1320, 4215, 495), nullptr, nullptr, nullptr,
                kCaptionFont},
    MainControl{MainRole::TrustThis, "capOk", twips(5760, 5760, 1215, 375), "Trust This",
                "Add this application to the trusted list", nullptr, kActionFont},
    MainControl{MainRole::NotTrusted, "capNo", twips(7440, 5760, 1455, 375), "Not Trusted",
                "Mark this application as not trusted", nullptr, kActionFont},
    MainControl{MainRole::UnloadThis, "capUn", twips(5880, 6240, 1335, 375), "Unload This",
                "Try to stop the application from Running", nullptr, kActionFont},
    // Its caption and tip are the fourth action's (fourthLinkFor), Delete's at first.
    MainControl{MainRole::DeleteThis, "capDel", twips(7320, 6240, 1575, 375), nullptr, nullptr, nullptr,
                kActionFont},
    MainControl{MainRole::ConnectionView, "ListView1", twips(5640, 1920, 4335, 3735), nullptr, nullptr,
                "Connections"},
};

} // namespace main_form

template <> struct FormTable<MainRole> { static constexpr const auto& controls = main_form::kControls; };
static_assert(rolesInOrder(main_form::kControls) &&
              main_form::kControls.back().role == MainRole::ConnectionView);

} // namespace qv::ui
