/*
 * Shows text straight from its UTF-8 bytes. Setting content points FBytes at a copy or at shared
 * memory, then IndexLines records where each line starts and how long it is. Painting, mouse hits
 * and copying go through that index and decode just the lines or columns they need. FAnchor and
 * FCursor, as line and code-point column, span the selection. The metrics must be current before
 * scroll ranges or positions are worked out, because both are counted in character cells.
 */
#include "app/TextPane.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <climits>
#include <cstring>

namespace zyn {

namespace {

// UTF-8 continuation bytes have the top bits 10, so counting the other bytes counts code points:
// in C3 A9 only A9 matches.
bool IsContinuation(char C) {
    return (static_cast<unsigned char>(C) & 0xC0) == 0x80;
}

// Byte offset of column Column in Line (each code point one column).
std::size_t ByteOfColumn(std::string_view Line, int Column) {
    std::size_t i = 0;
    // Stops at the end of the line, so a column past it gives the line's size. In "aéb" (61 C3 A9
    // 62) column 2 is byte 3.
    for (int c = 0; c < Column && i < Line.size(); ++c) {
        ++i;
        while (i < Line.size() && IsContinuation(Line[i]))
            ++i;
    }
    return i;
}

QString Decode(std::string_view Bytes) {
    QString text = QString::fromUtf8(Bytes.data(), static_cast<qsizetype>(Bytes.size()));
    // A tab takes one column like every other character.
    text.replace(u'\t', u' ');
    return text;
}

} // namespace

TTextPane::TTextPane(QWidget* Parent) : QAbstractScrollArea(Parent) {
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    // Must come before SetBytes, which ends in UpdateScrollBars and would otherwise size the
    // ranges with the default cell.
    UpdateMetrics();
    SetBytes({});
}

void TTextPane::SetBytes(std::string_view Bytes) {
    FShared.reset();
    FOwnBytes.assign(Bytes.data(), Bytes.size());
    // The view is taken after the assign, which may have moved the string's buffer.
    FBytes = FOwnBytes;
    IndexLines();
}

void TTextPane::SetSharedBytes(TSharedBytes Bytes) {
    FOwnBytes = std::string();
    // This may free the bytes FBytes still points to, so the next line has to replace the view
    // before anything reads it.
    FShared = std::move(Bytes.Owner);
    FBytes = Bytes.Bytes;
    IndexLines();
}

// Leaves at least one line in the index, even for empty content, and SelectAll and PosAt rely on
// that. "a\r\nb\n" gives starts 0, 3, 5 and sizes 1, 1, 0.
void TTextPane::IndexLines() {
    FLineStarts.clear();
    FLineSizes.clear();
    FWidestLine = 0;
    // One pass over the bytes: CR LF, CR and LF each end a line.
    const char* data = FBytes.data();
    const std::size_t size = FBytes.size();
    std::size_t start = 0;
    std::size_t i = 0;
    auto endLine = [&](std::size_t End) {
        const auto length =
            static_cast<std::uint32_t>(std::min<std::size_t>(End - start, UINT32_MAX));
        // Runs before the push, while size() is still the index this line will get. The empty test
        // keeps the first line from reading a size that isn't there; among equals the earliest
        // line stays.
        if (FLineSizes.empty() || length > FLineSizes[FWidestLine])
            FWidestLine = FLineSizes.size();
        FLineStarts.push_back(start);
        FLineSizes.push_back(length);
    };
    // The next CR is searched for only once the lines have passed the last
    // one found: a text with LF alone then costs one search per line.
    const char* cr = static_cast<const char*>(std::memchr(data, '\r', size));
    while (i < size) {
        // The next line end, found a block at a time.
        if (cr != nullptr && cr < data + i)
            cr = static_cast<const char*>(std::memchr(data + i, '\r', size - i));
        const char* lf = static_cast<const char*>(std::memchr(data + i, '\n', size - i));
        const std::size_t lfAt = lf ? static_cast<std::size_t>(lf - data) : size;
        const std::size_t crAt = cr ? static_cast<std::size_t>(cr - data) : size;
        const std::size_t at = std::min(lfAt, crAt);
        if (at >= size)
            break;
        endLine(at);
        // CR LF counts as one end and skips two bytes; the bound check covers a CR that is the
        // very last byte.
        i = at + ((data[at] == '\r' && at + 1 < size && data[at + 1] == '\n') ? 2 : 1);
        start = i;
    }
    endLine(size); // the last line, empty when the text ends with a line end
    // Old positions may lie outside the new index, so selection and scrolling go back to the start
    // before the next paint.
    FAnchor = FCursor = TPos{};
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    UpdateScrollBars();
    viewport()->update();
}

// An index out of range gives an empty view instead of failing. The view points into FBytes and is
// good only until the content is replaced.
std::string_view TTextPane::LineBytes(int Index) const {
    if (Index < 0 || Index >= LineCount())
        return {};
    const auto i = static_cast<std::size_t>(Index);
    return FBytes.substr(FLineStarts[i], FLineSizes[i]);
}

// Walks the whole line on each call, so the cost grows with the line's length.
int TTextPane::LineColumns(int Index) const {
    const std::string_view line = LineBytes(Index);
    std::size_t columns = 0;
    for (char c : line)
        columns += IsContinuation(c) ? 0 : 1;
    return static_cast<int>(std::min<std::size_t>(columns, INT_MAX));
}

QString TTextPane::Columns(int Index, int From, int To) const {
    const std::string_view line = LineBytes(Index);
    const std::size_t from = ByteOfColumn(line, From);
    // Counts on from the first offset, so the bytes before it are walked once. A To of INT_MAX
    // means up to the end of the line.
    const std::size_t to = from + ByteOfColumn(line.substr(from), To - From);
    return Decode(line.substr(from, to - from));
}

QString TTextPane::Line(int Index) const {
    return Decode(LineBytes(Index));
}

QString TTextPane::toPlainText() const {
    QString text;
    for (int i = 0; i < LineCount(); ++i) {
        if (i > 0)
            text += u'\n';
        // Skips Decode, so tabs survive here, while Line() and the selection turn them into
        // spaces.
        text += QString::fromUtf8(LineBytes(i).data(), static_cast<qsizetype>(LineBytes(i).size()));
    }
    return text;
}

QString TTextPane::TextBetween(TPos From, TPos To) const {
    if (To < From)
        std::swap(From, To);
    if (From.Line == To.Line)
        return Columns(From.Line, From.Column, To.Column);
    QString text = Columns(From.Line, From.Column, INT_MAX);
    for (int l = From.Line + 1; l < To.Line; ++l)
        text += u'\n' + Line(l);
    text += u'\n' + Columns(To.Line, 0, To.Column);
    return text;
}

QString TTextPane::SelectedText() const {
    return HasSelection() ? TextBetween(FAnchor, FCursor) : QString();
}

void TTextPane::SelectAll() {
    FAnchor = TPos{};
    // The cursor goes behind the last character. With empty content both ends are {0,0}, which
    // counts as no selection.
    FCursor = TPos{LineCount() - 1, LineColumns(LineCount() - 1)};
    viewport()->update();
}

void TTextPane::Copy() const {
    // Without a selection the clipboard keeps what it had.
    if (HasSelection())
        QApplication::clipboard()->setText(SelectedText());
}

void TTextPane::UpdateMetrics() {
    const QFontMetrics fm(font());
    // Width and height are divisors in painting, hit-testing and scrolling, so neither may be 0.
    FCharWidth = std::max(1, fm.horizontalAdvance(u'M'));
    FLineHeight = std::max(1, fm.lineSpacing());
    FAscent = fm.ascent();
}

// The vertical bar counts lines, the horizontal one pixels. With 100 lines of 16 pixels in a
// viewport 320 high, 20 are visible and the range is 0 to 80.
void TTextPane::UpdateScrollBars() {
    const int visibleLines = std::max(1, viewport()->height() / FLineHeight);
    QScrollBar* v = verticalScrollBar();
    v->setRange(0, std::max(0, LineCount() - visibleLines));
    v->setPageStep(visibleLines);
    v->setSingleStep(1);
    // Computed in 64 bits because columns times width can exceed an int on a very long line. The
    // cap below leaves room for later sums of scroll value and viewport width.
    const long long widest =
        static_cast<long long>(LineColumns(static_cast<int>(FWidestLine))) * FCharWidth +
        2 * FMargin;
    QScrollBar* h = horizontalScrollBar();
    h->setRange(
        0, static_cast<int>(std::clamp<long long>(widest - viewport()->width(), 0, INT_MAX / 2)));
    h->setPageStep(std::max(1, viewport()->width()));
    h->setSingleStep(FCharWidth * 2);
}

void TTextPane::resizeEvent(QResizeEvent* Event) {
    QAbstractScrollArea::resizeEvent(Event);
    UpdateScrollBars();
}

void TTextPane::changeEvent(QEvent* Event) {
    QAbstractScrollArea::changeEvent(Event);
    if (Event->type() == QEvent::FontChange) {
        // The new cell size has to be known before the ranges are derived from it.
        UpdateMetrics();
        UpdateScrollBars();
    }
}

void TTextPane::paintEvent(QPaintEvent* Event) {
    QPainter p(viewport());
    p.setFont(font());
    const QPalette& pal = palette();
    const int first = verticalScrollBar()->value() + Event->rect().top() / FLineHeight;
    const int last = std::min(LineCount() - 1,
                              verticalScrollBar()->value() + Event->rect().bottom() / FLineHeight);
    const int xOffset = horizontalScrollBar()->value();
    // Only the columns in view are decoded and drawn.
    const int firstColumn = std::max(0, (xOffset - FMargin) / FCharWidth);
    // The two extra columns cover characters cut at the left and right edges. With offset 83,
    // margin 3, width 8 and a viewport of 400, columns 10 up to 62 are drawn.
    const int lastColumn = firstColumn + viewport()->width() / FCharWidth + 2;
    // A selection dragged backwards has its cursor before its anchor, so the ends are ordered
    // here.
    TPos selFrom = std::min(FAnchor, FCursor), selTo = std::max(FAnchor, FCursor);
    const QColor highlight =
        pal.color(hasFocus() ? QPalette::Active : QPalette::Inactive, QPalette::Highlight);
    for (int line = first; line <= last; ++line) {
        const int y = (line - verticalScrollBar()->value()) * FLineHeight;
        if (HasSelection() && line >= selFrom.Line && line <= selTo.Line) {
            const int from = line == selFrom.Line ? selFrom.Column : 0;
            // One column more than the text shows that the line end is selected too, and makes an
            // empty line visible in the selection.
            const int to = line == selTo.Line ? selTo.Column : LineColumns(line) + 1;
            const int x1 = FMargin + from * FCharWidth - xOffset;
            const int x2 = FMargin + to * FCharWidth - xOffset;
            p.fillRect(QRect(x1, y, std::max(0, x2 - x1), FLineHeight), highlight);
        }
        const QString text = Columns(line, firstColumn, lastColumn);
        if (text.isEmpty())
            continue;
        p.setPen(pal.color(QPalette::Text));
        // drawText takes the baseline, not the top, hence the ascent. One call per line relies on
        // each character being FCharWidth wide.
        p.drawText(FMargin + firstColumn * FCharWidth - xOffset, y + FAscent, text);
    }
}

TTextPane::TPos TTextPane::PosAt(const QPoint& ViewportPoint) const {
    TPos pos;
    pos.Line = std::clamp(verticalScrollBar()->value() + ViewportPoint.y() / FLineHeight, 0,
                          LineCount() - 1);
    const int x = ViewportPoint.x() + horizontalScrollBar()->value() - FMargin;
    // Half a width is added to pick the nearest gap between characters: at width 8, x = 11 gives
    // column 1 and x = 12 gives column 2.
    pos.Column = std::clamp((x + FCharWidth / 2) / FCharWidth, 0, LineColumns(pos.Line));
    return pos;
}

void TTextPane::EnsureVisible(const TPos& P) {
    QScrollBar* v = verticalScrollBar();
    if (P.Line < v->value())
        v->setValue(P.Line);
    else if (P.Line >= v->value() + v->pageStep())
        v->setValue(P.Line - v->pageStep() + 1);
    QScrollBar* h = horizontalScrollBar();
    const int x = FMargin + P.Column * FCharWidth;
    if (x < h->value())
        h->setValue(std::max(0, x - FMargin));
    else if (x > h->value() + viewport()->width() - FCharWidth)
        h->setValue(x - viewport()->width() + FCharWidth);
}

void TTextPane::mousePressEvent(QMouseEvent* Event) {
    if (Event->button() != Qt::LeftButton)
        return QAbstractScrollArea::mousePressEvent(Event);
    FCursor = PosAt(Event->position().toPoint());
    // With Shift the anchor stays and the click extends the selection; without it both ends meet,
    // which clears the selection.
    if (!(Event->modifiers() & Qt::ShiftModifier))
        FAnchor = FCursor;
    viewport()->update();
}

void TTextPane::mouseMoveEvent(QMouseEvent* Event) {
    if (!(Event->buttons() & Qt::LeftButton))
        return;
    FCursor = PosAt(Event->position().toPoint());
    // PosAt clamps to the content, not to the viewport, so dragging past an edge yields a position
    // out of view and scrolls the pane to it.
    EnsureVisible(FCursor);
    viewport()->update();
}

void TTextPane::mouseDoubleClickEvent(QMouseEvent* Event) {
    // A double-click takes the word under the mouse.
    const TPos at = PosAt(Event->position().toPoint());
    const QString line = Line(at.Line);
    // The bounds test ends both loops below at the line's ends. In "foo_bar baz" column 5 grows to
    // 0 up to 7; away from any word both ends stay equal and nothing is selected.
    auto isWord = [&](int i) {
        return i >= 0 && i < line.size() && (line[i].isLetterOrNumber() || line[i] == u'_');
    };
    int from = at.Column, to = at.Column;
    while (isWord(from - 1))
        --from;
    while (isWord(to))
        ++to;
    FAnchor = {at.Line, from};
    FCursor = {at.Line, to};
    viewport()->update();
}

void TTextPane::keyPressEvent(QKeyEvent* Event) {
    if (Event->matches(QKeySequence::Copy)) {
        Copy();
        return;
    }
    if (Event->matches(QKeySequence::SelectAll)) {
        SelectAll();
        return;
    }
    // There is no caret to move: these keys scroll the view and leave the selection alone.
    QScrollBar* v = verticalScrollBar();
    QScrollBar* h = horizontalScrollBar();
    switch (Event->key()) {
    case Qt::Key_Up:
        v->triggerAction(QAbstractSlider::SliderSingleStepSub);
        break;
    case Qt::Key_Down:
        v->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        break;
    case Qt::Key_PageUp:
        v->triggerAction(QAbstractSlider::SliderPageStepSub);
        break;
    case Qt::Key_PageDown:
        v->triggerAction(QAbstractSlider::SliderPageStepAdd);
        break;
    case Qt::Key_Left:
        h->triggerAction(QAbstractSlider::SliderSingleStepSub);
        break;
    case Qt::Key_Right:
        h->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        break;
    case Qt::Key_Home:
        if (Event->modifiers() & Qt::ControlModifier)
            v->setValue(0);
        h->setValue(0);
        break;
    case Qt::Key_End:
        if (Event->modifiers() & Qt::ControlModifier)
            v->setValue(v->maximum());
        break;
    default:
        QAbstractScrollArea::keyPressEvent(Event);
    }
}

void TTextPane::contextMenuEvent(QContextMenuEvent* Event) {
    // exec() returns only once the menu has closed, so it can live on the stack. Its shortcuts
    // vanish with it, which is why keyPressEvent handles the same keys itself.
    QMenu menu(this);
    QAction* copy = menu.addAction(tr("&Copy"), this, [this] { Copy(); });
    copy->setShortcut(QKeySequence::Copy);
    copy->setEnabled(HasSelection());
    QAction* all = menu.addAction(tr("Select All"), this, [this] { SelectAll(); });
    all->setShortcut(QKeySequence::SelectAll);
    menu.exec(Event->globalPos());
}

} // namespace zyn
