/*
 * Checks when a message box is shown and how the user's answer becomes a bool. A box passes the
 * gate if the helper's flag is on or the call is forced. The answer then comes from a presenter, a
 * callback with a context pointer that is installed for the whole process; without one, only an OK
 * box gives true. The table sends chosen combinations through Ask, while Present records what it
 * was handed and gives a prepared answer.
 */
#include "core/diagnostics/MessageBoxHelper.h"

#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <string>

#include "platform/PlatformMessageBox.h"

using VexaCore::MessageBoxHelper;
using VexaCore::Platform::MessageBoxAnswer;
using VexaCore::Platform::MessageBoxKind;
using VexaCore::Platform::PlatformMessageBox;

namespace {

// What the fake presenter was last handed, and the answer it gives. It lives on a test's stack, so
// the presenter has to be uninstalled before this object goes away.
struct Presented
{
    int calls = 0;
    std::string text;
    std::string caption;
    MessageBoxKind kind = MessageBoxKind::OK;
    MessageBoxAnswer answer = MessageBoxAnswer::OK;
};

// The texts are copied into strings, so the later checks do not depend on how long the caller's
// pointers stay valid.
MessageBoxAnswer Present(void* context, const char* text, const char* caption, MessageBoxKind kind)
{
    auto* presented = static_cast<Presented*>(context);
    ++presented->calls;
    presented->text = text;
    presented->caption = caption;
    presented->kind = kind;
    return presented->answer;
}

// One row: the two gate inputs, the kind of box and the presenter's answer, then the expected
// outcome. For false, true, OKCancel, Cancel the box is shown because it is forced, and the result
// is false because the user cancelled.
struct BoxCase
{
    bool showFlag;
    bool force;
    MessageBoxKind kind;
    std::optional<MessageBoxAnswer> presenterAnswer;   // nullopt: no presenter installed
    // Compared only when a presenter is installed, since nothing else counts the boxes.
    bool shown;
    bool result;
};

class MessageBoxCases : public ::testing::TestWithParam<BoxCase>
{
protected:
    // Runs after a failed check too, so no later test can reach a Presented that is gone.
    void TearDown() override { PlatformMessageBox::SetPresenter(nullptr, nullptr); }
};

// Turns the kind into the matching call. YesNo leaves the switch and is served by the last return,
// so there is a result on every path.
bool Ask(MessageBoxHelper& boxes, MessageBoxKind kind, bool force)
{
    switch (kind) {
    case MessageBoxKind::OK:
        return boxes.ShowMessageBoxOK("Camera communication handshake failed.", "Corvan DLL", force);
    case MessageBoxKind::OKCancel:
        return boxes.ShowMessageBoxOKCancel("Camera communication handshake failed.", "Corvan DLL", force);
    case MessageBoxKind::YesNo:
        break;
    }
    return boxes.ShowMessageBoxYesNo("Camera communication handshake failed.", "Corvan DLL", force);
}

TEST_P(MessageBoxCases, GateAndAnswer)
{
    const BoxCase& c = GetParam();
    Presented presented;
    if (c.presenterAnswer) {
        presented.answer = *c.presenterAnswer;
        PlatformMessageBox::SetPresenter(&Present, &presented);
    }
    MessageBoxHelper boxes;
    boxes.SetShowMessageBoxes(c.showFlag);
    EXPECT_EQ(boxes.GetShowMessageBoxes(), c.showFlag);
    EXPECT_EQ(Ask(boxes, c.kind, c.force), c.result);
    if (c.presenterAnswer) {
        EXPECT_EQ(presented.calls, c.shown ? 1 : 0);
        if (c.shown) {
            EXPECT_EQ(presented.text, "Camera communication handshake failed.");
            EXPECT_EQ(presented.caption, "Corvan DLL");
            EXPECT_EQ(presented.kind, c.kind);
        }
    }
}

using K = MessageBoxKind;
using A = MessageBoxAnswer;

INSTANTIATE_TEST_SUITE_P(
    ShowFlagForceKindAnswer, MessageBoxCases,
    ::testing::Values(
        // Gated off: nothing shown, false, whatever the presenter would say.
        BoxCase{false, false, K::OK, A::OK, false, false},
        BoxCase{false, false, K::OKCancel, A::OK, false, false},
        BoxCase{false, false, K::YesNo, A::Yes, false, false},
        // The switch on.
        BoxCase{true, false, K::OK, A::OK, true, true},
        BoxCase{true, false, K::OKCancel, A::OK, true, true},
        BoxCase{true, false, K::OKCancel, A::Cancel, true, false},
        BoxCase{true, false, K::YesNo, A::Yes, true, true},
        BoxCase{true, false, K::YesNo, A::No, true, false},
        // Forced with the switch off.
        BoxCase{false, true, K::OK, A::OK, true, true},
        BoxCase{false, true, K::OKCancel, A::Cancel, true, false},
        BoxCase{false, true, K::YesNo, A::Yes, true, true},
        BoxCase{false, true, K::YesNo, A::No, true, false},
        // Forced and on.
        BoxCase{true, true, K::YesNo, A::Yes, true, true},
        // No presenter: stderr; OK counts as shown, nobody agrees to a question.
        BoxCase{true, false, K::OK, std::nullopt, true, true},
        BoxCase{true, false, K::OKCancel, std::nullopt, true, false},
        BoxCase{false, true, K::YesNo, std::nullopt, true, false},
        BoxCase{false, false, K::OK, std::nullopt, false, false}));

TEST(MessageBoxHelper, AppIsOffAtLoadAndBoxesMayComeFromAnyThread)
{
    EXPECT_FALSE(MessageBoxHelper::App.GetShowMessageBoxes());
    Presented presented;
    presented.answer = MessageBoxAnswer::Yes;
    PlatformMessageBox::SetPresenter(&Present, &presented);
    // get() waits for the other thread, so the box is finished before the presenter is removed and
    // presented is read.
    bool answer = std::async(std::launch::async, [] {
                      // Forced, because the flag of App is off.
                      return MessageBoxHelper::App.ShowMessageBoxYesNo("Upload?", "Corvan DLL", true);
                  }).get();
    PlatformMessageBox::SetPresenter(nullptr, nullptr);
    EXPECT_TRUE(answer);
    EXPECT_EQ(presented.calls, 1);
}

} // namespace
