// Shared helpers of the foundation services tests.
#pragma once

#include "vxDialogUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <chrono>
#include <functional>
#include <ostream>
#include <mutex>
#include <thread>
#include <vector>

// Readable texts in test failures.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

// The application object of the test program, created on first use on the main thread.
inline QCoreApplication& ServicesApp()
{
    static int argc = 1;
    static char name[] = "foundation_services_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? QCoreApplication::instance()
                                                                 : new QCoreApplication(argc, argv);
    return *app;
}

// Serves main-thread calls until cond holds (or a generous bound passes, so that a fault fails instead of hanging).
inline bool PumpUntil(const std::function<bool()>& cond, int maxMs = 10000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMs);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

inline QByteArray ReadAllBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

inline bool WriteAllBytes(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(data) == data.size();
}

inline QString TestCataloguesDir()
{
    return QStringLiteral(VX_TEST_CATALOGUES);
}

// Records the boxes instead of showing them; installed for the length of a scope.
class TRecordingMessageHost final : public IMessageBoxHost {
public:
    TRecordingMessageHost() : FPrevious(GetMessageBoxHost()) { SetMessageBoxHost(this); }
    ~TRecordingMessageHost() override { SetMessageBoxHost(FPrevious); }

    int32_t ShowCustomMessage(const TCustomMessageRequest& request) override
    {
        std::lock_guard<std::mutex> guard(FLock);
        Customs.push_back(request);
        return Answer;
    }
    void ShowErrorMessage(const TErrorMessageRequest& request) override
    {
        std::lock_guard<std::mutex> guard(FLock);
        Errors.push_back(request);
    }
    void Clear()
    {
        std::lock_guard<std::mutex> guard(FLock);
        Errors.clear();
        Customs.clear();
    }

    std::vector<TErrorMessageRequest> Errors;
    std::vector<TCustomMessageRequest> Customs;
    int32_t Answer = CustomButtonBase;

private:
    std::mutex FLock;
    IMessageBoxHost* FPrevious;
};
