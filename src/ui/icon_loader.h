#pragma once

#include "platform/icon_files.h"

#include <QImage>
#include <QObject>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace qv::ui {

// Loads desktop entries' icons on a thread of its own: no file, pipe, slow file system or heavy picture
// can hold up the window thread, only delay the icon. One load runs at a time; a newer one takes the
// place of a load that has not started.
class IconLoader : public QObject {
    Q_OBJECT

public:
    explicit IconLoader(const IconFiles& files, QObject* parent = nullptr);
    ~IconLoader() override;

    struct Started {
        std::uint64_t ticket = 0;
        // The picture, null when there is none, if it came within the wait.
        std::optional<QImage> picture;
    };
    // Starts loading the picture that `icon` names, fitted into `pixels` × `pixels`, and waits for it
    // at most `wait`.
    Started load(const std::string& icon, const IconSearch& search, int pixels,
                 std::chrono::milliseconds wait);

Q_SIGNALS:
    // A load is done, on the window thread: its ticket and its picture, null when there is none. Also
    // sent for a load whose picture load() already returned.
    void loaded(quint64 ticket, const QImage& picture);

private:
    struct Shared;
    static void work(std::shared_ptr<Shared> shared, const IconFiles& files);

    const IconFiles& m_files;
    // Also held by the thread, which may outlive the loader while a file system holds it up.
    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
    std::uint64_t m_lastTicket = 0;
};

} // namespace qv::ui
