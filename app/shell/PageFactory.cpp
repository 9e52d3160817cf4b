/*
 * Builds the page for a sidebar item: the application's builder from the view slots when there is
 * one, otherwise a placeholder, and in both cases names it from the item's stored text.
 */
#include "app/shell/PageFactory.hpp"

#include <QVBoxLayout>

#include "app/model/L10n.hpp"
#include "app/shell/Labels.hpp"

namespace tovra::app {

QWidget* makePage(const ViewSlots* views, SidebarItem item, AppModel& model, QWidget* parent) {
    QWidget* page = nullptr;
    if (views) {
        // A slot that is present but holds an empty function counts as absent.
        if (const auto slot = views->pages.find(item); slot != views->pages.end() && slot->second) {
            page = slot->second(model, parent);
        }
    }
    // A builder that returns null also falls back to the placeholder, so `page` is never null when
    // it is named.
    if (!page) {
        page = makePlaceholderPage(item, parent);
    }
    page->setObjectName(pageName(item));
    return page;
}

QString pageName(SidebarItem item) {
    return QStringLiteral("page.") + QString::fromLatin1(storedText(item).data());
}

QWidget* makePlaceholderPage(SidebarItem item, QWidget* parent) {
    auto* page = new QWidget(parent);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 20, 24, 20);
    column->addWidget(
        plainLabel(L10n::text(QStringLiteral("sidebar.") + QString::fromLatin1(storedText(item).data())),
                   TextStyle::largeTitle, page, QFont::Bold));
    column->addStretch(1);
    return page;
}

}  // namespace tovra::app
