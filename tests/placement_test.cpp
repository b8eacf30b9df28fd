// Where forms' windows stand under a window manager (openbox in Xvfb), judged by the X server:
// a position of the form's own, and the cascade of forms placed by default. Runs at a ratio of
// 1 and again at 1.25 (QT_SCALE_FACTOR): positions are in device pixels, the cascade's step in
// logical ones. On a headless weston, where the compositor places windows, the positions
// asked for are what the form reports.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "TestSupport.h"

// Xlib's Screen would clash with the platform's Screen object.
#define Screen XScreen
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#undef Screen

namespace {

constexpr int kCascadeStep = 32;  // logical pixels

std::string Describe(const QRect& R) {
    return std::to_string(R.x()) + "," + std::to_string(R.y()) + " " + std::to_string(R.width()) + "x" +
           std::to_string(R.height());
}

// The X server's own account of a window's outer frame, in device pixels: the client's place
// on the root window widened by the frame extents that the window manager published.
class XServer {
public:
    XServer() : FDisplay(XOpenDisplay(nullptr)) {}
    ~XServer() {
        if (FDisplay) XCloseDisplay(FDisplay);
    }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // Nothing while the window manager has not decorated the window.
    std::optional<QRect> Frame(QWindow* Window) {
        const ::Window id = Window->winId();
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const Atom extents = XInternAtom(FDisplay, "_NET_FRAME_EXTENTS", False);
        if (XGetWindowProperty(FDisplay, id, extents, 0, 4, False, XA_CARDINAL, &type, &format, &count, &after, &data) !=
                Success ||
            count != 4) {
            if (data) XFree(data);
            return std::nullopt;
        }
        const long* sides = reinterpret_cast<const long*>(data);  // left, right, top, bottom
        const int left = static_cast<int>(sides[0]), right = static_cast<int>(sides[1]);
        const int top = static_cast<int>(sides[2]), bottom = static_cast<int>(sides[3]);
        XFree(data);
        XWindowAttributes attributes;
        XGetWindowAttributes(FDisplay, id, &attributes);
        int x = 0, y = 0;
        ::Window child = 0;
        XTranslateCoordinates(FDisplay, id, XDefaultRootWindow(FDisplay), 0, 0, &x, &y, &child);
        if (left + right + top + bottom == 0) return std::nullopt;
        return QRect(x - left, y - top, attributes.width + left + right, attributes.height + top + bottom);
    }

    // The frame once it is decorated and has stood still from one look to the next.
    std::optional<QRect> SettledFrame(QWindow* Window) {
        constexpr int kLooks = 30, kApartMs = 300;
        std::optional<QRect> previous;
        for (int i = 0; i < kLooks; ++i) {
            PumpEvents(kApartMs);
            const std::optional<QRect> now = Frame(Window);
            if (now && now == previous) return now;
            previous = now;
        }
        return std::nullopt;
    }

private:
    Display* FDisplay;
};

// A bare form that may set its own position and client size in its construction steps.
class TPlacedForm : public TForm {
public:
    void Create(TComponent* Owner) override {
        TForm::Create(Owner);
        if (NextPlace) {
            SetLeft(NextPlace->x());
            SetTop(NextPlace->y());
        }
        if (!NextSize.isEmpty()) {
            SetClientWidth(NextSize.width());
            SetClientHeight(NextSize.height());
        }
    }
    static inline std::optional<QPoint> NextPlace;
    static inline QSize NextSize;
};

bool OnWayland() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

class Placement : public testing::Test {
protected:
    void SetUp() override {
        if (OnWayland()) GTEST_SKIP() << "an X11 window manager's placement";
    }
    void TearDown() override {
        TPlacedForm::NextPlace.reset();
        TPlacedForm::NextSize = QSize();
    }
    static double Ratio() { return std::getenv("QT_SCALE_FACTOR") ? std::atof(std::getenv("QT_SCALE_FACTOR")) : 1.0; }
    // The screen's free area in device pixels.
    static QRect Area() {
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        const double r = Ratio();
        return QRect(qRound(area.x() * r), qRound(area.y() * r), qRound(area.width() * r), qRound(area.height() * r));
    }
    XServer X;
};

::testing::AssertionResult Near(const QPoint& Got, const QPoint& Want) {
    // Qt keeps logical pixels, the X server device ones: each side rounds on its own.
    constexpr int kRounding = 1;
    if (std::abs(Got.x() - Want.x()) <= kRounding && std::abs(Got.y() - Want.y()) <= kRounding)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << Got.x() << "," << Got.y() << " is not " << Want.x() << "," << Want.y();
}

::testing::AssertionResult Centred(const QRect& Frame, const QRect& Area) {
    QRect centred = Frame;
    centred.moveCenter(Area.center());
    return Near(Frame.topLeft(), centred.topLeft()) << " (the frame " << Describe(Frame) << " centred in " << Describe(Area) << ")";
}

TEST_F(Placement, AFormsOwnPositionPlacesItsFrameWhenShownAndMovesItLater) {
    TPlacedForm::NextPlace = QPoint(100, 150);
    TPlacedForm::NextSize = QSize(500, 400);
    auto form = MakeForm<TPlacedForm>();
    EXPECT_EQ(form->DevicePixelRatio(), Ratio());
    EXPECT_EQ(QPoint(form->Left(), form->Top()), QPoint(100, 150)) << "asked for, before it is shown";
    form->Show();
    std::optional<QRect> frame = X.SettledFrame(WindowOf(*form));
    ASSERT_TRUE(frame) << "the window was not decorated";
    EXPECT_TRUE(Near(frame->topLeft(), {100, 150})) << "the frame " << Describe(*frame);
    EXPECT_TRUE(Near(QPoint(form->Left(), form->Top()), frame->topLeft()));
    EXPECT_EQ(form->ClientWidth(), 500);

    const QSize size = frame->size();
    form->SetLeft(300);
    frame = X.SettledFrame(WindowOf(*form));
    ASSERT_TRUE(frame);
    EXPECT_TRUE(Near(frame->topLeft(), {300, 150})) << "the frame " << Describe(*frame);
    EXPECT_TRUE(Near(QPoint(form->Left(), form->Top()), frame->topLeft()));
    EXPECT_EQ(frame->size(), size) << "moving changed the size";
}

TEST_F(Placement, DefaultFormsAreCascadedAndStartAgainInTheMiddleAtTheScreensEdge) {
    // Big enough that the screen's edge comes within a few steps.
    constexpr size_t kForms = 7;
    TPlacedForm::NextSize = QSize(900, 700);
    const QRect area = Area();
    const int step = qRound(kCascadeStep * Ratio());
    // Created first, then shown, as RunProgram does.
    std::vector<FormPtr<TPlacedForm>> forms;
    for (size_t i = 0; i < kForms; ++i) forms.push_back(MakeForm<TPlacedForm>());
    for (auto& form : forms) form->Show();

    int cascaded = 0, restarted = 0;
    std::optional<QRect> previous;
    for (size_t i = 0; i < kForms; ++i) {
        SCOPED_TRACE(testing::Message() << "form " << i);
        const std::optional<QRect> frame = X.SettledFrame(WindowOf(*forms[i]));
        ASSERT_TRUE(frame) << "the window was not decorated";
        EXPECT_TRUE(Near(QPoint(forms[i]->Left(), forms[i]->Top()), frame->topLeft()));
        QRect next = *frame;
        if (previous) next.moveTopLeft(previous->topLeft() + QPoint(step, step));
        if (previous && area.contains(next)) {
            EXPECT_TRUE(Near(frame->topLeft(), next.topLeft())) << "a step from the last";
            ++cascaded;
        } else {
            EXPECT_TRUE(Centred(*frame, area));
            restarted += previous ? 1 : 0;
        }
        previous = frame;
    }
    EXPECT_GE(cascaded, 4);
    EXPECT_GE(restarted, 1) << "the cascade never reached the screen's edge";

    // Once the last is gone, the next default-placed form stands in the middle again; while one
    // is there, a step from it.
    forms.back().reset();
    forms.push_back(MakeForm<TPlacedForm>());
    const QPoint base(forms[kForms - 2]->Left(), forms[kForms - 2]->Top());
    EXPECT_TRUE(Near({forms.back()->Left(), forms.back()->Top()}, base + QPoint(step, step)));
}

// The window manager may frame a later form first (TwoForms shows its second form before the
// first): its place is still a step from where the first one's frame will stand.
TEST_F(Placement, ACascadedFormFramedBeforeItsBaseStandsAStepFromWhereTheBaseWillStand) {
    const int step = qRound(kCascadeStep * Ratio());
    auto first = MakeForm<TPlacedForm>();
    auto second = MakeForm<TPlacedForm>();
    first->Handle();  // each joins the cascade as its window is made
    second->Handle();
    second->Show();
    const std::optional<QRect> later = X.SettledFrame(WindowOf(*second));
    ASSERT_TRUE(later) << "the second window was not decorated";
    first->Show();
    const std::optional<QRect> base = X.SettledFrame(WindowOf(*first));
    ASSERT_TRUE(base) << "the first window was not decorated";
    EXPECT_TRUE(Centred(*base, Area()));
    EXPECT_TRUE(Near(later->topLeft(), base->topLeft() + QPoint(step, step))) << "the second's frame " << Describe(*later);
}

// SetLeft or SetTop takes a cascaded form out of the cascade: A and B placed by default, B
// moved, then C by default stands a step from A, not from B.
TEST_F(Placement, AMovedFormLeavesTheCascade) {
    const int step = qRound(kCascadeStep * Ratio());
    for (bool left : {true, false}) {
        SCOPED_TRACE(left ? "SetLeft" : "SetTop");
        // Each joins the cascade as its window is made, as a TKalvo form does in its Create.
        auto a = MakeForm<TPlacedForm>();
        a->Handle();
        auto b = MakeForm<TPlacedForm>();
        b->Handle();
        if (left) b->SetLeft(40);
        else b->SetTop(40);
        auto c = MakeForm<TPlacedForm>();
        c->Handle();
        for (TForm* form : {a.get(), b.get(), c.get()}) form->Show();
        const std::optional<QRect> frameA = X.SettledFrame(WindowOf(*a));
        const std::optional<QRect> frameB = X.SettledFrame(WindowOf(*b));
        const std::optional<QRect> frameC = X.SettledFrame(WindowOf(*c));
        ASSERT_TRUE(frameA && frameB && frameC) << "a window was not decorated";
        EXPECT_TRUE(Near(left ? QPoint(frameB->x(), 0) : QPoint(0, frameB->y()), left ? QPoint(40, 0) : QPoint(0, 40)))
            << "B's frame " << Describe(*frameB);
        EXPECT_TRUE(Near(frameC->topLeft(), frameA->topLeft() + QPoint(step, step)))
            << "C's frame " << Describe(*frameC);
    }
}

// A GL form with the resource a test gives it, or none.
class TResourceForm : public TProbeForm {
public:
    static inline std::optional<TFormResource> NextResource;

protected:
    void LoadResource() override {
        if (NextResource) ApplyResource(*NextResource);
    }
};

// Positions and sizes at the integer limits, from code: a position is held within X11's range
// (-32768 to 32767 device pixels, to a pixel of rounding at a fractional ratio), the client area
// within the viewport limit GL_MAX_VIEWPORT_DIMS, which ClientWidth and ClientHeight report; the
// window is shown and drawn, and the program goes on. A resource gives them all at once.
TEST(Limits, ExtremePositionsAndSizesFromCodeAreHeld) {
    constexpr int kMax = std::numeric_limits<int>::max(), kMin = std::numeric_limits<int>::min();
    enum class What { Left, Top, Width, Height, Resource };
    const struct {
        What Field;
        int Given;
    } cases[] = {
        {What::Left, kMax},   {What::Left, kMin},    {What::Top, kMax},     {What::Top, kMin},
        {What::Left, 40000},  {What::Width, kMax},   {What::Width, kMin},   {What::Height, kMax},
        {What::Height, kMin}, {What::Width, 32767},  {What::Height, 32767}, {What::Resource, kMax},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "field " << static_cast<int>(c.Field) << " = " << c.Given);
        if (c.Field == What::Resource)
            TResourceForm::NextResource = TFormResource{c.Given, c.Given, c.Given, c.Given, "", 96, true};
        auto form = MakeForm<TResourceForm>();
        TResourceForm::NextResource.reset();
        GLint limit[2] = {0, 0};
        glGetIntegerv(GL_MAX_VIEWPORT_DIMS, limit);
        ASSERT_GT(limit[0], 0);
        const double ratio = form->DevicePixelRatio();
        const int rounding = static_cast<int>(std::ceil(ratio));
        switch (c.Field) {
            case What::Left: form->SetLeft(c.Given); break;
            case What::Top: form->SetTop(c.Given); break;
            case What::Width: form->SetClientWidth(c.Given); break;
            case What::Height: form->SetClientHeight(c.Given); break;
            case What::Resource: break;
        }
        const bool resource = c.Field == What::Resource;
        for (const auto& [field, asked] : {std::pair{What::Left, form->Left()}, std::pair{What::Top, form->Top()}}) {
            if (c.Field != field && !resource) continue;
            const int bound = c.Given > 0 ? 32767 : -32768;
            EXPECT_LE(std::abs(asked - bound), rounding) << "asked for " << asked;
        }
        const std::pair<What, int> sizes[] = {{What::Width, form->ClientWidth()}, {What::Height, form->ClientHeight()}};
        for (const auto& [field, held] : sizes) {
            const int most = limit[field == What::Width ? 0 : 1];
            if (resource) {
                EXPECT_LE(held, most);
            } else if (c.Field != field) {
                continue;
            } else if (c.Given > 0) {
                EXPECT_LE(held, most);
                EXPECT_GE(held, most - rounding);
            } else {
                EXPECT_GE(held, 1);
                EXPECT_LE(held, rounding);
            }
        }
        form->Show();
        PumpEvents(300);
        form->RenderFrame();
        PumpEvents(100);
        for (int position : {form->Left(), form->Top()}) {
            EXPECT_GE(position, -32768);
            EXPECT_LE(position, 32767);
        }
        EXPECT_LE(form->ClientWidth(), limit[0]);
        EXPECT_LE(form->ClientHeight(), limit[1]);
    }
}

TEST(PlacementOnWayland, TheFormReportsThePositionsItAskedFor) {
    if (!OnWayland()) GTEST_SKIP() << "Wayland's own";
    const int step = qRound(kCascadeStep * QGuiApplication::primaryScreen()->devicePixelRatio());
    TPlacedForm::NextSize = QSize(500, 400);  // also makes the window in the construction steps
    auto first = MakeForm<TPlacedForm>();
    auto second = MakeForm<TPlacedForm>();
    TPlacedForm::NextPlace = QPoint(100, 150);
    auto own = MakeForm<TPlacedForm>();
    TPlacedForm::NextPlace.reset();
    TPlacedForm::NextSize = QSize();
    for (TForm* form : {first.get(), second.get(), own.get()}) form->Show();
    ASSERT_TRUE(WaitFor([&] { return WindowOf(*second)->isExposed() && WindowOf(*own)->isExposed(); }));
    EXPECT_EQ(QPoint(second->Left(), second->Top()), QPoint(first->Left(), first->Top()) + QPoint(step, step));
    EXPECT_EQ(QPoint(own->Left(), own->Top()), QPoint(100, 150));
    own->SetTop(400);
    EXPECT_EQ(QPoint(own->Left(), own->Top()), QPoint(100, 400));
    // The form with a place of its own left the cascade: the next one follows the second.
    auto next = MakeForm<TPlacedForm>();
    next->Handle();  // joins the cascade as its window is made
    EXPECT_EQ(QPoint(next->Left(), next->Top()), QPoint(second->Left(), second->Top()) + QPoint(step, step));
}

}  // namespace
