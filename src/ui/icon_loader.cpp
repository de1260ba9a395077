#include "ui/icon_loader.h"

#include "ui/icon_image.h"

#include <condition_variable>
#include <mutex>
#include <utility>

namespace qv::ui {
namespace {

// How long the loader's end waits for a load under way before it leaves the thread to finish alone.
constexpr std::chrono::seconds kEndWait{1};

} // namespace

struct IconLoader::Shared {
    struct Request {
        std::uint64_t ticket = 0;
        std::string icon;
        IconSearch search;
        int pixels = 0;
    };

    std::mutex mutex;
    std::condition_variable changed;
    // The load asked for and not started yet.
    std::optional<Request> next;
    // The last load done.
    std::uint64_t doneTicket = 0;
    QImage donePicture;
    // Set when the loader ends; from then on the thread touches nothing but this.
    bool ending = false;
    bool threadEnded = false;
    IconLoader* loader = nullptr;
};

IconLoader::IconLoader(const IconFiles& files, QObject* parent)
    : QObject(parent)
    , m_files(files)
    , m_shared(std::make_shared<Shared>()) {
    m_shared->loader = this;
}

IconLoader::~IconLoader() {
    std::unique_lock lock(m_shared->mutex);
    m_shared->ending = true;
    m_shared->next.reset();
    m_shared->changed.notify_all();
    if (!m_thread.joinable()) {
        return;
    }
    // A read that a hung file system holds may never return: the thread is then left behind rather
    // than the program's end held up.
    const bool ended = m_shared->changed.wait_for(lock, kEndWait, [this] { return m_shared->threadEnded; });
    lock.unlock();
    if (ended) {
        m_thread.join();
    } else {
        m_thread.detach();
    }
}

IconLoader::Started IconLoader::load(const std::string& icon, const IconSearch& search, int pixels,
                                     std::chrono::milliseconds wait) {
    const std::uint64_t ticket = ++m_lastTicket;
    std::unique_lock lock(m_shared->mutex);
    m_shared->next = Shared::Request{ticket, icon, search, pixels};
    m_shared->changed.notify_all();
    if (!m_thread.joinable()) {
        m_thread = std::thread(&IconLoader::work, m_shared, std::cref(m_files));
    }
    if (!m_shared->changed.wait_for(lock, wait, [&] { return m_shared->doneTicket == ticket; })) {
        return {ticket, std::nullopt};
    }
    return {ticket, m_shared->donePicture};
}

void IconLoader::work(std::shared_ptr<Shared> shared, const IconFiles& files) {
    std::unique_lock lock(shared->mutex);
    for (;;) {
        shared->changed.wait(lock, [&] { return shared->ending || shared->next; });
        if (shared->ending) {
            break;
        }
        const Shared::Request request = std::move(*shared->next);
        shared->next.reset();
        lock.unlock();
        const auto bytes = files.iconFile(request.icon, request.search);
        lock.lock();
        if (shared->ending) {
            break;
        }
        lock.unlock();
        QImage picture;
        if (bytes) {
            picture = ui::iconImage(QByteArray::fromStdString(*bytes), request.pixels);
        }
        lock.lock();
        if (shared->ending) {
            break;
        }
        shared->doneTicket = request.ticket;
        shared->donePicture = picture;
        shared->changed.notify_all();
        // Posted while the loader is known to live: its end waits for the lock, and drops what is posted.
        IconLoader* const loader = shared->loader;
        QMetaObject::invokeMethod(
            loader, [loader, ticket = request.ticket, picture] { Q_EMIT loader->loaded(ticket, picture); },
            Qt::QueuedConnection);
    }
    shared->threadEnded = true;
    shared->changed.notify_all();
}

} // namespace qv::ui
