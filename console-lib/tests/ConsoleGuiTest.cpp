#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QWidget>
#include <QCloseEvent>
#include <csignal>

#include "console/CardWindowSet.h"
#include "console/TerminationClose.h"

namespace {

class Window : public QWidget {
public:
    explicit Window(int* closes = nullptr) : closes_(closes) { setObjectName("Window"); }

protected:
    void closeEvent(QCloseEvent* event) override {
        if (closes_) ++*closes_;
        event->accept();
    }

private:
    int* closes_;
};

void DeliverDeferredDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

TEST(CardWindowSet, AClosedWindowLeavesItsSlotAtOnceAndIsFreedAfterItsClose) {
    console::CardWindowSet<Window> set;
    int closes = 0;
    QPointer<Window> first = set.Put(1, std::make_unique<Window>(&closes));
    first->show();
    EXPECT_EQ(set[1], first.data());
    EXPECT_EQ(set[0], nullptr);
    EXPECT_EQ(set[4], nullptr);
    EXPECT_EQ(set[-1], nullptr);

    first->close();
    EXPECT_EQ(closes, 1);  // the window's own close still ran
    EXPECT_EQ(set[1], nullptr);
    ASSERT_FALSE(first.isNull());  // not freed inside its close
    DeliverDeferredDeletes();
    EXPECT_TRUE(first.isNull());

    int visits = 0;
    set.ForEach([&](int, Window&) { ++visits; });
    EXPECT_EQ(visits, 0);
}

TEST(CardWindowSet, PutOverAWindowAndClearFreeThem) {
    QPointer<Window> a, b, c;
    {
        console::CardWindowSet<Window> set;
        a = set.Put(0, std::make_unique<Window>());
        b = set.Put(0, std::make_unique<Window>());
        EXPECT_TRUE(a.isNull());
        EXPECT_EQ(set[0], b.data());
        set.Clear();
        EXPECT_TRUE(b.isNull());
        c = set.Put(3, std::make_unique<Window>());
        std::vector<int> cards;
        set.ForEach([&](int card, Window& w) {
            cards.push_back(card);
            EXPECT_EQ(&w, c.data());
        });
        EXPECT_EQ(cards, std::vector<int>{3});
    }
    EXPECT_TRUE(c.isNull());  // freed with the set
}

TEST(TerminationClose, ASignalClosesTheMainWindowOnTheGuiThread) {
    int closes = 0;
    Window main(&closes);
    main.show();
    console::TerminationClose policy(&main);
    EXPECT_FALSE(policy.Requested());
    ASSERT_EQ(std::raise(SIGTERM), 0);
    EXPECT_EQ(closes, 0);  // the handler only records the signal
    for (int i = 0; i < 100 && closes == 0; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(policy.Requested());
    EXPECT_FALSE(main.isVisible());
}

}  // namespace
