#pragma once
// A multi-line text pane for bodies of any size: it keeps the bytes and an
// index of line starts and draws only the lines in view, so an 80 MB
// listing shows at once where a text document would build a block per line
// first. CR LF, a lone CR and a lone LF each end a line; lines are never
// wrapped. Text can be selected with the mouse or the keyboard and copied;
// each showing replaces the whole content. Drawn in the fixed-pitch face, so
// that every column has one width and long lines cost no measuring.
#include <QAbstractScrollArea>
#include <QString>

#include "platform/Streams.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zyn {

class TTextPane final : public QAbstractScrollArea {
public:
    explicit TTextPane(QWidget* Parent = nullptr);

    // Replaces the content by Bytes (UTF-8; invalid sequences show as U+FFFD).
    void SetBytes(std::string_view Bytes);
    // The same without a copy: the pane holds the shared bytes while it
    // shows them.
    void SetSharedBytes(TSharedBytes Bytes);
    void Clear() { SetBytes({}); }

    // The bytes shown, as given.
    std::string_view Bytes() const { return FBytes; }
    // The whole content, lines joined by LF.
    QString toPlainText() const;
    int LineCount() const { return static_cast<int>(FLineStarts.size()); }
    // Line Index (from 0) without its line end.
    QString Line(int Index) const;

    // The selected text, lines joined by LF; empty when nothing is selected.
    QString SelectedText() const;
    void SelectAll();
    void Copy() const;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void contextMenuEvent(QContextMenuEvent* Event) override;
    void changeEvent(QEvent* Event) override;

private:
    struct TPos {
        int Line = 0;
        int Column = 0; // in characters (code points)
        auto operator<=>(const TPos&) const = default;
    };

    std::string_view LineBytes(int Index) const;
    int LineColumns(int Index) const;
    QString Columns(int Index, int From, int To) const;
    TPos PosAt(const QPoint& ViewportPoint) const;
    void UpdateMetrics();
    void UpdateScrollBars();
    void EnsureVisible(const TPos& P);
    bool HasSelection() const { return FAnchor != FCursor; }
    QString TextBetween(TPos From, TPos To) const;

    void IndexLines();

    std::string_view FBytes;               // the content, line ends as received
    std::string FOwnBytes;                 // the content when it was copied
    std::shared_ptr<const void> FShared;   // what keeps shared content alive
    std::vector<std::size_t> FLineStarts;  // byte offset where each line begins
    std::vector<std::uint32_t> FLineSizes; // bytes of each line, without its end
    std::size_t FWidestLine = 0;           // index of the line with the most bytes
    int FCharWidth = 8;
    int FLineHeight = 16;
    int FAscent = 12;
    int FMargin = 3;
    TPos FAnchor, FCursor;
};

} // namespace zyn
