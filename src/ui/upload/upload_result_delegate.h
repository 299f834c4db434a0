#pragma once
// Paints the "Result" column of `lwUploadFiles` while the list is in upload mode: the state
// text in its colour and, in the row being sent, the progress bar with its text centred on
// it. A selected row keeps the list's own background in this cell. Every other cell, and this
// one outside upload mode, is painted as usual. Painting only reads the model.
#include <QColor>
#include <QStyledItemDelegate>

namespace zd::ui {

class UploadResultDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  static constexpr int kBarWidth = 160;
  static QColor BarBackground() { return QColor(242, 251, 255); }
  static QColor BarFill() { return QColor(186, 222, 255); }

  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
};

}  // namespace zd::ui
