#include "platform/PlatformMessageBox.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace VexaCore::Platform {

namespace {

// A box being shown: on which thread, and through which installation of the presenter.
struct Showing
{
    std::thread::id thread;
    uint64_t generation;
};

// The presenter and the boxes it is showing. Each SetPresenter starts a new generation, and
// waits until no box of an older generation is still being shown.
struct PresenterState
{
    std::mutex mutex;
    std::condition_variable boxEnded;
    PlatformMessageBox::Presenter presenter = nullptr;
    void* context = nullptr;
    uint64_t generation = 0;
    std::vector<Showing> showing;

    bool OlderStillShowing(uint64_t current) const
    {
        return std::any_of(showing.begin(), showing.end(),
                           [&](const Showing& box) { return box.generation < current; });
    }
    bool ShowingOnThisThread() const
    {
        const std::thread::id self = std::this_thread::get_id();
        return std::any_of(showing.begin(), showing.end(),
                           [&](const Showing& box) { return box.thread == self; });
    }
};

PresenterState& State()
{
    static PresenterState state;
    return state;
}

// Notes a box as shown for its lifetime, also when the presenter throws.
class ShowingScope
{
public:
    ShowingScope(PresenterState& state, uint64_t generation) : state_(state)
    {
        state_.showing.push_back(Showing{std::this_thread::get_id(), generation});
        generation_ = generation;
    }
    ~ShowingScope()
    {
        {
            std::lock_guard<std::mutex> hold(state_.mutex);
            const std::thread::id self = std::this_thread::get_id();
            auto mine =
                std::find_if(state_.showing.begin(), state_.showing.end(), [&](const Showing& box) {
                    return box.thread == self && box.generation == generation_;
                });
            if (mine != state_.showing.end())
                state_.showing.erase(mine);
        }
        state_.boxEnded.notify_all();
    }
    ShowingScope(const ShowingScope&) = delete;
    ShowingScope& operator=(const ShowingScope&) = delete;

private:
    PresenterState& state_;
    uint64_t generation_ = 0;
};

} // namespace

void PlatformMessageBox::SetPresenter(Presenter presenter, void* context)
{
    PresenterState& state = State();
    std::unique_lock<std::mutex> hold(state.mutex);
    state.presenter = presenter;
    state.context = context;
    const uint64_t current = ++state.generation;
    // A presenter that replaces itself while its box is up would wait for itself.
    if (state.ShowingOnThisThread())
        return;
    state.boxEnded.wait(hold, [&] { return !state.OlderStillShowing(current); });
}

MessageBoxAnswer PlatformMessageBox::Show(const char* text, const char* caption, MessageBoxKind kind)
{
    if (text == nullptr)
        text = "";
    if (caption == nullptr)
        caption = "";
    PresenterState& state = State();
    Presenter presenter;
    void* context;
    std::unique_lock<std::mutex> hold(state.mutex);
    presenter = state.presenter;
    context = state.context;
    if (presenter != nullptr) {
        ShowingScope showing(state, state.generation);
        hold.unlock();
        // The presenter runs without our lock: it may block for as long as its user takes.
        return presenter(context, text, caption, kind);
    }
    hold.unlock();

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
