#include "app/shell/PageFactory.hpp"

#include <QVBoxLayout>

#include "app/model/L10n.hpp"
#include "app/shell/Labels.hpp"

namespace tovra::app {

QWidget* makePage(SidebarItem item, AppModel& model, QWidget* parent) {
    static_cast<void>(model);
    QWidget* page = nullptr;
    switch (item) {
        case SidebarItem::summary: page = makePlaceholderPage(item, parent); break;
        case SidebarItem::recommendations: page = makePlaceholderPage(item, parent); break;
        case SidebarItem::largeFiles: page = makePlaceholderPage(item, parent); break;
        case SidebarItem::appsProjects: page = makePlaceholderPage(item, parent); break;
        case SidebarItem::protected_: page = makePlaceholderPage(item, parent); break;
        case SidebarItem::history: page = makePlaceholderPage(item, parent); break;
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
