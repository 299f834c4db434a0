#include "ui/upload/upload_result_delegate.h"

#include <QPainter>
#include <algorithm>

#include "ui/upload/upload_list_model.h"

namespace zd::ui {

void UploadResultDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
  const auto* model = qobject_cast<const UploadListModel*>(index.model());
  if (index.column() == UploadListModel::ColMark) {
    // The 16-pixel column holds its image whole, at its left edge, without the usual margins.
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    opt.icon = QIcon();
    opt.features &= ~QStyleOptionViewItem::HasDecoration;
    QStyledItemDelegate::paint(painter, opt, QModelIndex());
    const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
    // 14 of the 16 pixels: the list's frame may cover the last ones of the last column.
    const int side = std::min({14, option.rect.width(), option.rect.height()});
    QRect r(0, 0, side, side);
    r.moveCenter(option.rect.center());
    r.moveLeft(option.rect.left() + 1);
    icon.paint(painter, r);
    return;
  }
  if (index.column() != UploadListModel::ColResult || !model || !model->uploadMode()) {
    QStyledItemDelegate::paint(painter, option, index);
    return;
  }
  painter->save();
  const QRect cell = option.rect;
  // The list's background, also in a selected row: the state colours stay readable.
  painter->fillRect(cell, option.palette.color(QPalette::Base));
  painter->setFont(option.font);

  const int position = index.data(UploadListModel::ProgressRole).toInt();
  if (position >= 0) {
    QRect bar = cell.adjusted(0, 1, 0, 0);
    bar.setWidth(std::min(kBarWidth, cell.width()));
    painter->fillRect(bar, BarBackground());
    QRect fill = bar;
    fill.setWidth(bar.width() * position / 100);
    painter->fillRect(fill, BarFill());
    painter->setPen(option.palette.color(QPalette::Text));
    painter->drawText(bar, Qt::AlignCenter,
                      index.data(UploadListModel::ProgressTextRole).toString());
  } else {
    const QVariant color = index.data(Qt::ForegroundRole);
    painter->setPen(color.isValid() ? color.value<QColor>() : option.palette.color(QPalette::Text));
    painter->drawText(cell.adjusted(4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                      index.data(Qt::DisplayRole).toString());
  }
  painter->restore();
}

}  // namespace zd::ui
