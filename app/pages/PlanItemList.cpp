/*
 * Feeds the review page's plan list and paints its item rows. setPlan turns a CleanupPlan into
 * per-item texts kept in items_ and a flat sequence of CardRow entries. The sequence runs as
 * follows: for each section, a header, the item rows of its card and a footer; then the refused
 * lines; then a closing spacer. An item row stores an index into items_. data answers display and
 * accessible text from those rows, the delegate paints item rows through item(), and the list's
 * context menu copies an item's target. Because item() reads items_ by the row's stored index, the
 * rows and items_ must both come from the same setPlan call.
 */
#include "app/pages/PlanItemList.hpp"

#include <QPainter>

#include <algorithm>

#include "app/browser/FindingText.hpp"
#include "app/model/BoundedQString.hpp"
#include "app/model/L10n.hpp"
#include "app/model/TextInPlace.hpp"
#include "app/pages/PagePieces.hpp"
#include "app/pages/PageRules.hpp"
#include "app/shell/CategoryStyle.hpp"
#include "app/shell/DiskFigures.hpp"
#include "app/shell/ElidedInPlace.hpp"
#include "app/shell/IconTile.hpp"
#include "app/shell/Pill.hpp"
#include "app/shell/TextStyles.hpp"

namespace tovra::app {
namespace {

// Builds a section's title line: subheadline, demi-bold, secondary, with an optional tint. `above`
// and `below` are the space before and after it.
ListLine header(const QString& text, std::optional<NamedTint> tint, int above, int below) {
    return {.text = text,
            .style = TextStyle::subheadline,
            .weight = QFont::DemiBold,
            .tint = tint,
            .secondary = true,
            .above = above,
            .below = below};
}

// Builds a secondary line that wraps, used for section footers and refused findings. The caller
// picks the text style.
ListLine note(const QString& text, TextStyle style, int above, int below) {
    return {.text = text, .style = style, .secondary = true, .wraps = true, .above = above, .below = below};
}

}  // namespace

void PlanItemsModel::setPlan(const CleanupPlan& plan, const QStringList& rejections,
                             const std::vector<std::string>& homes) {
    // items keeps plan order. trash and tool hold indices into it, so an item's index is its
    // position in plan.items.
    std::vector<PlanItemTexts> items;
    items.reserve(plan.items.size());
    std::vector<std::size_t> trash;
    std::vector<std::size_t> tool;
    // Anything that is not moveToTrash goes to the tool section. The index pushed is items.size()
    // before the push_back below, which is the new item's index.
    for (const auto& item : plan.items) {
        (item.operation == OperationKind::moveToTrash ? trash : tool).push_back(items.size());
        // Every shown text is worked out once here, so painting only draws. irreversible is set
        // only for irreversibleToolAction.
        items.push_back(
            {.category = item.category,
             .title = oneLine(titleInPlace(item.title)),
             .location = oneLine(locationLine(item, homes)),
             .target = std::string(targetLine(item)),
             .size = byteText(item.estimatedBytes),
             .manual = item.manualOverride,
             .irreversible = reversibility(item.operation) == Reversibility::irreversibleToolAction});
    }
    std::vector<CardRow> rows;
    // One row per item and per refusal, plus slack. With both sections and some refusals, the
    // extra rows are 2 headers, 2 footers, 1 refusal header and 1 spacer, which is 6 and fits
    // within 8.
    rows.reserve(plan.items.size() + rejections.size() + 8);
    // Sections and the refused list are 16 apart; a section's header and footer 8 from its card.
    int above = 0;
    const auto section = [&](const QString& title, std::optional<NamedTint> tint,
                             const std::vector<std::size_t>& members, const QString& footer) {
        // An empty section adds no header or footer and leaves `above` unchanged. A plan with only
        // tool items therefore starts its tool header at 0.
        if (members.empty()) {
            return;
        }
        rows.push_back({.line = header(title, tint, above, 8)});
        // first and last mark the card's ends. Three members give first on n = 0 and last on n =
        // 2; a single member is both.
        for (std::size_t n = 0; n < members.size(); ++n) {
            rows.push_back({.item = members[n], .first = n == 0, .last = n + 1 == members.size()});
        }
        rows.push_back({.line = note(footer, TextStyle::caption, 8, 0)});
        above = 16;
    };
    section(L10n::text(QStringLiteral("plan.trash.header.short")), std::nullopt, trash,
            L10n::text(QStringLiteral("plan.trash.footer")));
    QString toolFooter = L10n::text(QStringLiteral("plan.tool.footer"));
    // The inexact-preview note goes on its own line under the tool footer only, never under the
    // Trash footer.
    if (!plan.previewIsExact) {
        toolFooter += QLatin1Char('\n') + L10n::text(QStringLiteral("plan.notExact"));
    }
    section(L10n::text(QStringLiteral("plan.tool.header")), NamedTint::red, tool, toolFooter);
    // Refusals get their own header, 16 below the last section or 0 if no section was shown. The
    // refused lines that follow are 4 apart, with nothing after the last one.
    if (!rejections.empty()) {
        rows.push_back(
            {.line = header(L10n::text(QStringLiteral("plan.rejected.header")), std::nullopt, above, 4)});
        for (qsizetype n = 0; n < rejections.size(); ++n) {
            rows.push_back(
                {.line = note(rejections[n], TextStyle::callout, 0, n + 1 < rejections.size() ? 4 : 0)});
        }
    }
    // An empty closing line that only adds 16 of space after the last row.
    rows.push_back({.line = ListLine{.below = 16}});
    // items_ is replaced inside the callback handed to setRows, not before the call, so the new
    // items arrive when setRows runs that callback along with the new rows.
    setRows(std::move(rows), [&] { items_ = std::move(items); });
}

// Meant for item rows. Callers either check isItem first, as menuFor does, or already know the row
// is an item, as the delegate's paintItem does.
const PlanItemTexts& PlanItemsModel::item(const QModelIndex& index) const {
    return items_[row(index.row()).item];
}

QVariant PlanItemsModel::data(const QModelIndex& index, int role) const {
    // Only display and accessible text are answered. Any other role, or an invalid index, gets an
    // empty QVariant.
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)) {
        return {};
    }
    const CardRow& shown = row(index.row());
    // Header, footer, refusal and spacer rows answer with their own line's text.
    if (shown.line) {
        return shown.line->text;
    }
    // An item row reads as its title, location and size joined by ", ". Texts A, B and C read as
    // "A, B, C", with the placing marks stripped out.
    const PlanItemTexts& texts = item(index);
    // As read: without the marks that keep names in place.
    return withoutPlacingMarks(
        QStringList{texts.title, texts.location, texts.size}.join(QStringLiteral(", ")));
}

int PlanItemDelegate::itemHeight(int, const QModelIndex&) const {
    // The text block is the title, a 2-point gap and the location. The row takes the taller of
    // that block and the tile, plus itemPaddingV (6) above and below.
    const int texts = QFontMetrics(itemTitleFont()).height() + 2 + QFontMetrics(locationFont()).height();
    return std::max(kItemTileSize, texts) + 2 * itemPaddingV();
}

void PlanItemDelegate::paintItem(QPainter& painter, const QStyleOptionViewItem& option, const QRect& content,
                                 const QModelIndex& index) const {
    // The cast relies on the model being a PlanItemsModel, which is how PlanItemList sets up the
    // view.
    const auto& texts = static_cast<const PlanItemsModel*>(index.model())->item(index);
    const QPalette& palette = option.palette;
    const qreal ratio = painter.device()->devicePixelRatioF();
    // The category tile sits at the left edge, centred vertically in the content rect.
    paintIconTile(painter,
                  QRectF(content.left(), content.top() + (content.height() - kItemTileSize) / 2.0,
                         kItemTileSize, kItemTileSize),
                  symbolName(texts.category), tint(texts.category, palette));

    // Trailing: the pills, then the size.
    const QFontMetrics sizeMetrics(itemSizeFont());
    // right starts one past content.right(), because QRect::right() is the last pixel inside. Each
    // element drawn then moves it left by its width plus kItemSpacing.
    int right = content.right() + 1;
    const int sizeWidth = sizeMetrics.horizontalAdvance(texts.size);
    painter.setFont(itemSizeFont());
    painter.setPen(palette.color(QPalette::WindowText));
    painter.drawText(QRect(right - sizeWidth, content.top(), sizeWidth, content.height()),
                     Qt::AlignRight | Qt::AlignVCenter, texts.size);
    right -= sizeWidth + kItemSpacing;
    const QFont pills = pillFont();
    // Each pill is drawn to the left of whatever came before. The irreversible pill therefore sits
    // next to the size, and the manual pill further left.
    const auto pill = [&](const QString& key, const QString& symbol, NamedTint color) {
        const QString text = L10n::text(key);
        const QSize size = pillSize(pills, text, true);
        paintPill(painter,
                  QRect(right - size.width(), content.top() + (content.height() - size.height()) / 2,
                        size.width(), size.height()),
                  pills, text, symbol, tintColor(color, palette), ratio);
        right -= size.width() + kItemSpacing;
    };
    if (texts.irreversible) {
        pill(QStringLiteral("pill.irreversible"), QStringLiteral("exclamationmark.triangle.fill"),
             NamedTint::red);
    }
    if (texts.manual) {
        pill(QStringLiteral("pill.manual"), QStringLiteral("person.fill.checkmark"), NamedTint::orange);
    }

    // The text column runs from just after the tile to whatever space the size and pills left. Its
    // width is clamped to 0 when they take it all.
    const int left = content.left() + kItemTileSize + kItemSpacing;
    const int width = std::max(0, right - left);
    const QFontMetrics titleMetrics(itemTitleFont());
    const QFontMetrics locationMetrics(locationFont());
    // Centres the same two-line block that itemHeight measured: title, 2-point gap, location.
    const int top =
        content.top() + (content.height() - (titleMetrics.height() + 2 + locationMetrics.height())) / 2;
    painter.setFont(itemTitleFont());
    painter.setPen(palette.color(QPalette::WindowText));
    painter.drawText(QRect(left, top, width, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     elidedInPlace(texts.title, titleMetrics, Qt::ElideRight, width));
    painter.setFont(locationFont());
    painter.setPen(secondaryColor(palette));
    // The location is elided in the middle, so its start and its last name both stay visible. The
    // title, by contrast, is cut at its end.
    painter.drawText(QRect(left, top + titleMetrics.height() + 2, width, locationMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     elidedInPlace(texts.location, locationMetrics, Qt::ElideMiddle, width));
}

// The model and the delegate are both parented to the list.
PlanItemList::PlanItemList(QWidget* parent) : CardList(parent), model_(new PlanItemsModel(this)) {
    setObjectName(QStringLiteral("planItems"));
    setModel(model_);
    setItemDelegate(new PlanItemDelegate(this));
}

std::unique_ptr<QMenu> PlanItemList::menuFor(const QModelIndex& index) {
    // Header, footer, refusal and spacer rows have no menu.
    if (!model_->isItem(index)) {
        return nullptr;
    }
    // Copies target, the system's form of the location, not the shown location line.
    return copyLocationMenu(copiedLocation(model_->item(index).target), this);
}

}  // namespace tovra::app
