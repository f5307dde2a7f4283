#include "platform/PlatformMessageBox.h"

#include <cstdio>
#include <mutex>

namespace VexaCore::Platform {

namespace {

std::mutex g_presenterMutex;
PlatformMessageBox::Presenter g_presenter = nullptr;
void* g_context = nullptr;

} // namespace

void PlatformMessageBox::SetPresenter(Presenter presenter, void* context)
{
    std::lock_guard<std::mutex> hold(g_presenterMutex);
    g_presenter = presenter;
    g_context = context;
}

MessageBoxAnswer PlatformMessageBox::Show(const char* text, const char* caption, MessageBoxKind kind)
{
    Presenter presenter;
    void* context;
    {
        std::lock_guard<std::mutex> hold(g_presenterMutex);
        presenter = g_presenter;
        context = g_context;
    }
    if (text == nullptr)
        text = "";
    if (caption == nullptr)
        caption = "";
    // The presenter runs without our lock: it may block for as long as its user takes.
    if (presenter != nullptr)
        return presenter(context, text, caption, kind);

    std::fprintf(stderr, "%s: %s\n", caption, text);
    switch (kind) {
    case MessageBoxKind::OK:
        return MessageBoxAnswer::OK;
    case MessageBoxKind::OKCancel:
        return MessageBoxAnswer::Cancel;
    case MessageBoxKind::YesNo:
        break;
    }
    return MessageBoxAnswer::No;
}

} // namespace VexaCore::Platform
