// The effect screen on the bundled sample (a near plant and table, a middle
// fence, a far background), opened from an edit screen in a 320 x 480 root
// view. Every engine run of a full re-run is counted through the screen's
// preview runner, which then runs the engine as usual.
#pragma once

#include "app/AppData.h"
#include "app/AsyncTask.h"
#include "app/MainView.h"
#include "app/PhotoIntake.h"
#include "platform/AlertView.h"
#include "platform/DocumentsFolder.h"
#include "platform/ImageButton.h"
#include "platform/ResourceLookup.h"
#include "platform/ViewTag.h"
#include "tests/app/TestWorkViews.h"
#include "ui/EffectView.h"
#include "ui/Toolbar.h"

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>

#include <atomic>

class EffectViewFixture : public ::testing::Test {
protected:
    static constexpr int kTimeoutMs = 20000;

    void SetUp() override
    {
        ASSERT_TRUE(m_documents.isValid());
        platform::setDocumentsFolder(m_documents.path());
        registerTestWorkViews({ViewId::Home, ViewId::ManualPainting, ViewId::SmartSelection});
        MainView::registerWorkView(ViewId::Effect,
                                   [](const QRect& f, MainView* p) -> WorkView* { return new EffectView(f, p); });
        EffectView::setPreviewRunner([this](const AppData& doc) {
            ++m_engineRuns;
            return EffectView::runPreview(doc);
        });
        m_root.show();
        m_root.selectWorkView(ViewId::Home, false);
        loadSample(m_root.getAppData());
    }
    // The sample photo and its depth map into doc, the focus at 0.
    static void loadSample(AppData* doc)
    {
        const QString folder = platform::resourceFolder() + QStringLiteral("/sample/");
        const platform::Image photo = platform::Image::fromFile(folder + QStringLiteral("sample.jpg"));
        ASSERT_FALSE(photo.isNull());
        ASSERT_TRUE(loadPhotoIntoDocument(*doc, photo, platform::Image(), QUrl()));
        QImage depth(folder + QStringLiteral("sample-depth.png"));
        depth = depth.convertToFormat(QImage::Format_Grayscale8);
        const cv::Mat view(depth.height(), depth.width(), CV_8UC1, depth.bits(), size_t(depth.bytesPerLine()));
        cv::resize(view, *doc->m_pDepthMap, doc->m_pDepthMap->size(), 0, 0, cv::INTER_NEAREST);
        doc->m_focusDepth = 0;
    }
    void TearDown() override
    {
        for (platform::AlertView* alert : platform::AlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(0);
        EffectView::setPreviewRunner(nullptr);
        EffectView::setSaveAndShareFactory(nullptr);
        EffectView::setSettingsScreenFactory(nullptr);
        platform::setDocumentsFolder(QString());
    }

    EffectView* open(ViewId fromEditView = ViewId::ManualPainting)
    {
        m_root.selectWorkView(fromEditView, false);
        m_root.selectWorkView(ViewId::Effect, false);
        m_root.finishTransition();
        auto* view = dynamic_cast<EffectView*>(m_root.currentWorkView());
        EXPECT_NE(view, nullptr);
        if (view) {
            // A completed preview run leaves the blurred picture it showed.
            EXPECT_TRUE(QTest::qWaitFor([view] { return !view->lensBlur().empty(); }, kTimeoutMs));
        }
        waitIdle();
        return view;
    }

    static void waitIdle()
    {
        EXPECT_TRUE(QTest::qWaitFor([] { return AsyncTask::runningTaskCount() == 0; }, kTimeoutMs));
    }

    // A click on the button of a bar; its command arrives on the next turn
    // of the event loop.
    static void click(Toolbar* bar, int tag)
    {
        ASSERT_NE(bar, nullptr) << tag;
        platform::ImageButton* button = bar->buttonWithTag(tag);
        ASSERT_NE(button, nullptr) << tag;
        QTest::mouseClick(button, Qt::LeftButton);
        QTest::qWait(1);
        waitIdle();
    }

    // The toolbar with the view tag among the screen's children, or null.
    static Toolbar* barWithTag(EffectView* view, int tag);

    AppData* doc() const { return m_root.getAppData(); }

    QTemporaryDir m_documents;
    MainView m_root{QRect(0, 0, 320, 480), nullptr};
    std::atomic<int> m_engineRuns{0};
};

inline Toolbar* EffectViewFixture::barWithTag(EffectView* view, int tag)
{
    for (Toolbar* bar : view->findChildren<Toolbar*>(QString(), Qt::FindDirectChildrenOnly))
        if (platform::viewTag(bar) == tag && !bar->isHidden())
            return bar;
    return nullptr;
}
