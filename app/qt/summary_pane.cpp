/*
 * Shows a digest of the listing as a tree and takes the user from an entry to its lines, or
 * narrows the listing to them. Refresh computes summary_ from the listing's text and FillTree
 * turns it into items, where those that stand for lines carry an index into entries_; tree and
 * entries_ must therefore be rebuilt together. An edit marks the summary stale and drops the
 * chart, which is built again only when a bit entry needs its edges. Stepping and filtering take
 * the key or channel from an entry and search the listing's present text with it.
 */
#include "app/qt/summary_pane.h"

#include "app/port_bit_names.h"
#include "app/qt/cp1252_codec.h"
#include "app/qt/error_report.h"
#include "app/qt/file_names.h"
#include "app/qt/listing_view.h"
#include "app/shown_lines.h"
#include "env/text_file.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

namespace capdecode {
namespace {

constexpr int kRefreshDelayMs = 300;  // as the chart: typing pauses this long first
// Column 0 keeps an item's index into entries_ under this role; mere headings leave it unset.
constexpr int kEntryRole = Qt::UserRole;

// A range of one line is given as a single number: 7 to 7 reads 7, while 7 to 12 shows both ends.
QString LinesText(LineNumber first, LineNumber last) {
    if (first == last) return QString::number(first.Value());
    return QString("%1 \u2013 %2").arg(first.Value()).arg(last.Value());
}

QString BitName(int channel) {
    return QString("%1.%2").arg(FromCp1252(PortName(ChannelPort(channel)))).arg(ChannelBit(channel));
}

}  // namespace

SummaryPane::SummaryPane(ListingView* listing, QWidget* parent) : QWidget(parent), listing_(listing) {
    setObjectName("SummaryPane");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(4);
    info_ = new QLabel(this);
    info_->setObjectName("SummaryInfo");
    info_->setTextFormat(Qt::PlainText);
    info_->setWordWrap(true);
    tree_ = new QTreeWidget(this);
    tree_->setObjectName("SummaryTree");
    tree_->setColumnCount(3);
    tree_->setHeaderLabels({"Gruppe", "Anzahl", "Zeilen"});
    tree_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    tree_->header()->setStretchLastSection(false);
    // Lets the tree measure one row and reuse its height, which holds only while no item gets a
    // taller row than the others.
    tree_->setUniformRowHeights(true);
    tree_->setToolTip("Klick: zur ersten Zeile; F8 / Umschalt+F8: n\u00E4chste und vorige Zeile des Eintrags");

    auto* row = new QHBoxLayout();
    auto* showOnly = new QPushButton("Nur diese Zeilen", this);
    showOnly->setObjectName("ShowOnlyLines");
    showOnly->setToolTip("Nur die Zeilen der angehakten Eintr\u00E4ge zeigen (ohne Haken: des gew\u00E4hlten)");
    showAll_ = new QPushButton("Alle Zeilen", this);
    showAll_->setObjectName("ShowAllLines");
    showAll_->setEnabled(false);
    auto* contextLabel = new QLabel("Umfeld", this);
    context_ = new QSpinBox(this);
    context_->setObjectName("ContextLines");
    context_->setRange(0, 1000);
    context_->setToolTip("Zeilen davor und danach, die mit gezeigt werden");
    contextLabel->setBuddy(context_);
    row->addWidget(showOnly);
    row->addWidget(showAll_);
    row->addStretch(1);
    row->addWidget(contextLabel);
    row->addWidget(context_);
    column->addWidget(info_);
    column->addWidget(tree_, 1);
    column->addLayout(row);

    // Headings have no entry, so a click on one leaves the listing where it is.
    connect(tree_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        if (const Entry* entry = EntryOf(item)) listing_->GoToLine(static_cast<int>(entry->first.Index()));
    });
    // A refresh keeps the ticks, so the choice survives it. If it fails the old entries still
    // serve, because ChosenLines searches the present text by their keys and does not use their
    // line numbers.
    connect(showOnly, &QPushButton::clicked, this, [this] {
        if (stale_) Refresh();
        ShowOnly(ChosenLines());
    });
    connect(showAll_, &QPushButton::clicked, this, &SummaryPane::ShowAll);
    // The button follows the listing's own state, so it is also right when something other than
    // this pane hides or shows lines.
    connect(listing_, &ListingView::ShownLinesChanged, this, [this] { showAll_->setEnabled(listing_->LinesHidden()); });

    refreshTimer_.setSingleShot(true);
    refreshTimer_.setInterval(kRefreshDelayMs);
    // The pane may have been hidden, or refreshed by a button or a step, since the timer was
    // started, so both conditions are tested again.
    connect(&refreshTimer_, &QTimer::timeout, this, [this] {
        if (stale_ && isVisible()) Refresh();
    });
    connect(listing_, &ListingView::LinesChanged, this, &SummaryPane::LinesChanged);
}

// The chart is dropped at once, since its edges are line indices of the text before the edit. The
// summary stays, so the tree remains readable until the next refresh.
void SummaryPane::LinesChanged() {
    stale_ = true;
    chart_.reset();
    // Only an open pane does the work; it catches up when shown.
    if (isVisible()) refreshTimer_.start();
}

void SummaryPane::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (stale_) Refresh();
}

// summary_ is assigned only when the new one is complete, so a failure leaves the tree and
// entries_ matching each other. stale_ then stays true, and the next edit, showing or step tries
// again.
bool SummaryPane::Refresh() {
    try {
        // Without the chart: the pane follows every edit, and only a bit's
        // edges need it.
        summary_ = SummaryOfShownText(
            listing_->Utf8Text(), static_cast<size_t>(listing_->HeaderLines()),
            [this](std::string_view shown, std::string& buffer) { return listing_->LineBytes(shown, buffer); }, 0, false);
    } catch (const std::exception& e) {
        ReportFailure("\u00DCbersicht: " + SystemText(FailureText(e)) +
                      ". Sie zeigt weiter den Stand vor der letzten \u00C4nderung.");
        return false;
    }
    stale_ = false;
    FillTree();
    // Emitted after FillTree, so that a listener finds the tree already matching the new summary.
    emit SummaryChanged();
    return true;
}

// Adds one item and its Entry; without a parent the item goes to the top level. Growing entries_
// may move its elements, so a pointer from EntryOf must not be kept across a call.
QTreeWidgetItem* SummaryPane::AddEntry(QTreeWidgetItem* parent, const QStringList& columns, const Entry& entry,
                                       bool tickable) {
    auto* item = parent ? new QTreeWidgetItem(parent, columns) : new QTreeWidgetItem(tree_, columns);
    // The size before push_back is the index the entry is about to get: 0 for the first, 1 for the
    // second. The two steps must stay in this order.
    item->setData(0, kEntryRole, static_cast<qulonglong>(entries_.size()));
    item->setToolTip(0, columns.front());
    item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    // An item has a tick box only once a check state is set, so the others show none.
    if (tickable) item->setCheckState(0, Qt::Unchecked);
    entries_.push_back(entry);
    return item;
}

namespace {

// What an entry stands for, kept over a rebuild: the tree follows the
// listing, and the entry chosen and those ticked stay so.
QString Identity(bool isBit, int channel, const SummaryGroupKey& key) {
    // A bit entry is known by its channel alone. The word in front keeps it apart from the group
    // identities, which begin with a number.
    if (isBit) return QString("bit %1").arg(channel);
    // The three texts go in by a single arg call, which replaces its markers in one pass; a
    // percent sign and digit in a line's text is thus not taken for a marker. Latin-1 maps each
    // byte to a character of its own, so different bytes stay different.
    return QString("%1 %2 %3 %4 %5 %6")
        .arg(static_cast<int>(key.of))
        .arg(static_cast<int>(key.kind))
        .arg(static_cast<int>(key.label))
        .arg(QString::fromLatin1(key.module.c_str()), QString::fromLatin1(key.code.c_str()),
             QString::fromLatin1(key.text.data(), static_cast<qsizetype>(key.text.size())));
}

}  // namespace

// Rebuilds the tree in three steps: note what is chosen and ticked, fill tree and entries_ from
// summary_, then find the noted entries again. Identities are noted rather than items or pointers,
// because clearing destroys both.
void SummaryPane::FillTree() {
    QString chosen;
    QSet<QString> ticked;
    if (const Entry* entry = ChosenEntry()) chosen = Identity(entry->isBit, entry->channel, entry->key);
    for (QTreeWidgetItemIterator it(tree_, QTreeWidgetItemIterator::Checked); *it; ++it) {
        if (const Entry* entry = EntryOf(*it)) ticked.insert(Identity(entry->isBit, entry->channel, entry->key));
    }
    // Keeps the tree from announcing changed items and a changed current item while it and
    // entries_ are only half built.
    const QSignalBlocker quiet(tree_);
    tree_->clear();
    entries_.clear();
    const ListingSummary& s = summary_;
    QString info = QString("%1 Zeilen, davon Kopf %2").arg(s.lines).arg(s.headerLines);
    if (s.time) {
        info += QString("; Zeit %1 bis %2 (%3 s)")
                    .arg(QString::fromLatin1(s.time->first.c_str()), QString::fromLatin1(s.time->last.c_str()))
                    .arg(s.time->seconds);
    }
    info_->setText(info);

    // A kind without lines has no first or last, and its entry keeps the defaults; counted shows
    // no range for it.
    const auto kindEntry = [&s](SummaryKind kind) {
        Entry entry;
        entry.key = KindKey(kind);
        const auto idx = static_cast<size_t>(kind);
        if (s.kindFirst[idx]) entry.first = *s.kindFirst[idx];
        if (s.kindLast[idx]) entry.last = *s.kindLast[idx];
        return entry;
    };
    const auto groupEntry = [](SummaryGroupKey key, const LineGroup& lines) {
        Entry entry;
        entry.key = std::move(key);
        entry.first = lines.first;
        entry.last = lines.last;
        return entry;
    };
    // Leaves the first column empty for the caller to fill. At a count of 0 the line range is
    // blank, as the entry's bounds mean nothing then.
    const auto counted = [](uint64_t count, const Entry& entry) {
        return QStringList{QString(), QString::number(count), count > 0 ? LinesText(entry.first, entry.last) : QString()};
    };

    if (!s.panics.empty()) {
        const Entry all = kindEntry(SummaryKind::Panic);
        QStringList columns = counted(s.Count(SummaryKind::Panic), all);
        columns[0] = "PANIC";
        // The heading is an entry itself and stands for all lines of its kind, the rows below for
        // one group each. Ticking both is allowed, as ChosenLines removes duplicates.
        QTreeWidgetItem* top = AddEntry(nullptr, columns, all, true);
        for (const PanicGroup& group : s.panics) {
            const Entry entry = groupEntry(KeyOf(group), group.lines);
            QStringList row = counted(group.lines.count, entry);
            // The space belongs to the code, so a group without one does not get an additional gap
            // after the module.
            const QString code = group.code.empty() ? QString() : " " + FromCp1252(group.code);
            row[0] = FromCp1252(group.module) + code + "  " + FromCp1252(group.lines.text);
            AddEntry(top, row, entry, true);
        }
        top->setExpanded(true);
    }
    if (!s.malformed.empty()) {
        const Entry all = kindEntry(SummaryKind::Malformed);
        QStringList columns = counted(s.Count(SummaryKind::Malformed), all);
        columns[0] = "Fehlerhafte Zeilen";
        QTreeWidgetItem* top = AddEntry(nullptr, columns, all, true);
        for (const MalformedGroup& group : s.malformed) {
            const Entry entry = groupEntry(KeyOf(group), group.lines);
            QStringList row = counted(group.lines.count, entry);
            row[0] = FromCp1252(group.prefix);
            AddEntry(top, row, entry, true);
        }
        top->setExpanded(true);
    }
    if (!s.events.empty()) {
        // This heading carries no entry: it has no tick box, and a click on it goes nowhere.
        auto* top = new QTreeWidgetItem(tree_, QStringList{"RD/KB/TA"});
        for (const EventGroup& group : s.events) {
            const Entry entry = groupEntry(KeyOf(group), group.lines);
            QStringList row = counted(group.lines.count, entry);
            const char* label = group.label == EventLabel::Rd ? "RD" : group.label == EventLabel::Kb ? "KB" : "TA";
            row[0] = QString(label) + "  " + FromCp1252(group.lines.text);
            AddEntry(top, row, entry, true);
        }
    }
    auto* kinds = new QTreeWidgetItem(tree_, QStringList{"Zeilen nach Art"});
    for (SummaryKind kind : kAllSummaryKinds) {
        if (s.Count(kind) == 0) continue;
        const Entry entry = kindEntry(kind);
        QStringList row = counted(s.Count(kind), entry);
        row[0] = QString::fromUtf8(SummaryKindTitle(kind).data(), static_cast<qsizetype>(SummaryKindTitle(kind).size()));
        AddEntry(kinds, row, entry, true);
    }
    auto* bits = new QTreeWidgetItem(tree_, QStringList{"Portbits"});
    for (const BitSummary& bit : s.bits) {
        // Leaves out bits that were 0 throughout. A bit that stayed at 1 has no edges either, but
        // its count of ones is above 0, so it is listed with 0 changes and no line.
        if (bit.rises + bit.falls == 0 && bit.ones == 0) continue;
        Entry entry;
        entry.isBit = true;
        entry.channel = bit.channel;
        // Both bounds are the first edge, which is where a click goes. Stepping through a bit uses
        // its trace and not this range.
        if (bit.firstEdge) entry.first = entry.last = *bit.firstEdge;
        const QString meaning =
            FromCp1252(PortBitNames(ChannelPort(bit.channel))[static_cast<size_t>(ChannelBit(bit.channel))].meaning);
        QTreeWidgetItem* item = AddEntry(
            bits,
            {QString("%1 %2  \u2191%3 \u2193%4").arg(BitName(bit.channel), meaning).arg(bit.rises).arg(bit.falls),
             QString::number(bit.rises + bit.falls), bit.firstEdge ? QString::number(bit.firstEdge->Value()) : QString()},
            entry, true);
        item->setToolTip(0, QString("%1: auf 1 in %2 Zeilen").arg(item->text(0)).arg(bit.ones));
    }
    tree_->resizeColumnToContents(1);
    tree_->resizeColumnToContents(2);
    // Chosen as before, else the first entry, so that F8 goes at once.
    QTreeWidgetItem* current = tree_->topLevelItem(0);
    // An entry whose lines have vanished is not found again: its tick is lost, and if it was the
    // chosen one, the first item is taken. An identity is never empty, so an empty chosen matches
    // nothing.
    for (QTreeWidgetItemIterator it(tree_); *it; ++it) {
        const Entry* entry = EntryOf(*it);
        if (entry == nullptr) continue;
        const QString identity = Identity(entry->isBit, entry->channel, entry->key);
        if (identity == chosen) current = *it;
        if (ticked.contains(identity)) (*it)->setCheckState(0, Qt::Checked);
    }
    if (current != nullptr) tree_->setCurrentItem(current);
}

// Built on first use and kept until the next edit, so stepping along a bit or filtering by several
// bits pays for one chart. The reference holds until LinesChanged drops the chart.
const SignalChart& SummaryPane::Chart() {
    if (!chart_) chart_ = ChartOfShownText(listing_->Utf8Text(), static_cast<size_t>(listing_->HeaderLines()),
                                           [this](std::string_view shown, std::string& buffer) {
                                               return listing_->LineBytes(shown, buffer);
                                           });
    return *chart_;
}

const SummaryPane::Entry* SummaryPane::EntryOf(const QTreeWidgetItem* item) const {
    // The isValid test matters: an unset role would convert to 0 and make every heading pass for
    // the first entry. The pointer is good until entries_ is filled again.
    if (item == nullptr || !item->data(0, kEntryRole).isValid()) return nullptr;
    const auto idx = item->data(0, kEntryRole).toULongLong();
    return idx < entries_.size() ? &entries_[idx] : nullptr;
}

const SummaryPane::Entry* SummaryPane::ChosenEntry() const {
    return EntryOf(tree_->currentItem());
}

void SummaryPane::GoToNextInGroup() {
    GoToInGroup(false);
}

void SummaryPane::GoToPreviousInGroup() {
    GoToInGroup(true);
}

void SummaryPane::GoToInGroup(bool backwards) {
    // Has to come before the entry is looked up, since a refresh empties entries_ and would leave
    // the pointer dangling.
    if (stale_) Refresh();
    const Entry* entry = ChosenEntry();
    if (entry == nullptr) {
        emit Told("Erst einen Eintrag der \u00DCbersicht w\u00E4hlen");
        return;
    }
    const int current = listing_->CurrentLine();
    if (entry->isBit) {
        const SignalTrace& trace = Chart().traces[static_cast<size_t>(entry->channel)];
        int line = backwards ? PreviousEdge(trace, current) : NextEdge(trace, current);
        if (line < 0) line = backwards ? PreviousEdge(trace, INT_MAX) : NextEdge(trace, -1);  // round
        if (line >= 0) listing_->GoToLine(line);
        return;
    }
    const size_t first = entry->first.Index();
    const size_t end = entry->last.Index() + 1;
    // A negative current line is raised to 0 before the cast, which would otherwise make it a huge
    // index.
    const size_t at = static_cast<size_t>(std::max(current, 0));
    const auto bytesOf = [this](std::string_view shown, std::string& buffer) { return listing_->LineBytes(shown, buffer); };
    const auto search = [&](size_t from, size_t to) -> std::optional<size_t> {
        // Leaves before LineStartPos is asked: from may be one past the last line when the cursor
        // stands on that line.
        if (from >= to) return std::nullopt;
        return LineInGroupBetween(listing_->Utf8Text(), listing_->LineStartPos(static_cast<int>(from)), from, to,
                                  bytesOf, entry->key, backwards);
    };
    std::optional<size_t> line = backwards ? search(first, std::min(at, end)) : search(std::max(at + 1, first), end);
    // The second search covers the whole range, including the current line, so an entry with a
    // single line finds that line again.
    if (!line) line = backwards ? search(first, end) : search(first, end);  // round
    if (line) listing_->GoToLine(static_cast<int>(*line));
}

// Collects the lines of the ticked entries, or of the current one when nothing is ticked. Bits
// give the lines of their edges from the chart; the keys of the other entries are gathered first,
// so the text is searched once for all of them.
std::vector<size_t> SummaryPane::ChosenLines() {
    std::vector<const Entry*> chosen;
    for (QTreeWidgetItemIterator it(tree_, QTreeWidgetItemIterator::Checked); *it; ++it) {
        if (const Entry* entry = EntryOf(*it)) chosen.push_back(entry);
    }
    if (chosen.empty() && ChosenEntry() != nullptr) chosen.push_back(ChosenEntry());
    std::vector<SummaryGroupKey> keys;
    std::vector<size_t> lines;
    for (const Entry* entry : chosen) {
        if (!entry->isBit) {
            keys.push_back(entry->key);
            continue;
        }
        const SignalTrace& trace = Chart().traces[static_cast<size_t>(entry->channel)];
        for (int line = NextEdge(trace, -1); line >= 0; line = NextEdge(trace, line)) lines.push_back(static_cast<size_t>(line));
    }
    const std::vector<size_t> grouped =
        LinesInGroups(listing_->Utf8Text(), static_cast<size_t>(listing_->HeaderLines()),
                      [this](std::string_view shown, std::string& buffer) { return listing_->LineBytes(shown, buffer); },
                      keys);
    lines.insert(lines.end(), grouped.begin(), grouped.end());
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    return lines;
}

int SummaryPane::ContextLines() const {
    return context_->value();
}

// An empty choice leaves the listing as it is and says so, rather than hiding every line.
void SummaryPane::ShowOnly(const std::vector<size_t>& lines) {
    if (lines.empty()) {
        emit Told("Keine Zeile geh\u00F6rt dazu: alle Zeilen bleiben sichtbar");
        return;
    }
    // The context comes from a spin box limited to 0 to 1000, so the cast cannot turn a negative
    // number into a huge one.
    listing_->ShowOnlyRuns(
        RunsWithContext(lines, static_cast<size_t>(ContextLines()), static_cast<size_t>(listing_->LineCount())));
}

// Does not touch the button: the listing's ShownLinesChanged signal sets its state.
void SummaryPane::ShowAll() {
    listing_->ShowAllLines();
}

}  // namespace capdecode
