// The sorting rule of the list views: numbers by value, everything else as
// text in the locale's case-sensitive collation; the prepared sort keys give
// the same answers, and the row sort is stable and safe.

#include "util/ListViewCompare.h"
#include "util/LocaleText.h"

#include <QTest>

#include <algorithm>
#include <random>

using namespace quillon;

namespace {

// Comparison functions promise only the direction of their result, not its size, so both sides of
// a check are reduced to -1, 0 or 1 first. For -37 the two tests give 0 - 1 = -1.
int sign(int v)
{
    return (v > 0) - (v < 0);
}

} // namespace

// Qt Test runs the private slots as test functions in the order declared. A slot whose name ends
// in _data is not a test itself: it fills the table of the slot with the same base name, which
// then runs once for each row.
class TestListViewCompare : public QObject {
    Q_OBJECT
private slots:
    void numbers_data();
    void numbers();
    void compare_data();
    void compare();
    void sortKeysAgree();
    void rowSort();
    void keyedAndRankedSortsAgree();
};

// Rows with isNumber false carry 0 only to fill the column; numbers() doesn't look at it for them.
void TestListViewCompare::numbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isNumber");
    QTest::addColumn<qint64>("value");
    QTest::newRow("decimal") << "10" << true << qint64(10);
    QTest::newRow("negative") << "-5" << true << qint64(-5);
    QTest::newRow("plus") << "+7" << true << qint64(7);
    // Decimal text counts as a number only within the signed 32-bit range: 2147483647 and
    // -2147483648 are the last accepted values, and one step further up is text.
    QTest::newRow("int max") << "2147483647" << true << qint64(2147483647);
    QTest::newRow("int min") << "-2147483648" << true << qint64(-2147483648LL);
    QTest::newRow("beyond int") << "2147483648" << false << qint64(0);
    QTest::newRow("far beyond int") << "99999999999999999999" << false << qint64(0);
    QTest::newRow("hex 8 digits") << "$00001000" << true << qint64(0x1000);
    QTest::newRow("hex lower case") << "$ff" << true << qint64(255);
    // Hex is read as unsigned, so this is 4294967295 and not -1. Together with the negative
    // decimals, the values span more than 32 bits can hold, hence the 64-bit column.
    QTest::newRow("hex top bit") << "$FFFFFFFF" << true << qint64(0xFFFFFFFFLL);
    QTest::newRow("hex 9 digits") << "$123456789" << false << qint64(0);
    QTest::newRow("dollar alone") << "$" << false << qint64(0);
    QTest::newRow("sign alone") << "-" << false << qint64(0);
    QTest::newRow("blank inside") << " 5" << false << qint64(0);
    QTest::newRow("empty") << "" << false << qint64(0);
    QTest::newRow("not hex") << "$12G" << false << qint64(0);
    QTest::newRow("signed hex") << "-$10" << false << qint64(0);
    QTest::newRow("placeholder") << "<outside address table>" << false << qint64(0);
}

void TestListViewCompare::numbers()
{
    QFETCH(QString, text);
    QFETCH(bool, isNumber);
    QFETCH(qint64, value);
    const auto v = listViewNumber(text);
    QCOMPARE(v.has_value(), isNumber);
    if (v)
        QCOMPARE(qint64(*v), value);
}

void TestListViewCompare::compare_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("expected");
    QTest::newRow("9 before 10") << "9"
                                 << "10" << -1;
    QTest::newRow("addresses by value") << "$0000A000"
                                        << "$00001000" << 1;
    // $80000000 is 2147483648. Squeezed into a signed 32-bit int it would turn negative and sort
    // before $00001000.
    QTest::newRow("high address last") << "$80000000"
                                       << "$00001000" << 1;
    QTest::newRow("hex equals decimal") << "$10"
                                        << "16" << 0;
    QTest::newRow("plus sign") << "+7"
                               << "7" << 0;
    QTest::newRow("negative first") << "-5"
                                    << "3" << -1;
    // One side that is not a number makes the whole pair text. Here "9" follows "2" by first
    // character, although its value is smaller.
    QTest::newRow("too big: text") << "9"
                                   << "2147483648" << 1;
    // The same fallback for hex: as text "$1..." comes before "$2", while by value the longer one
    // would be greater.
    QTest::newRow("nine digits: text") << "$123456789"
                                       << "$2" << -1;
    QTest::newRow("one side text") << "10"
                                   << "9a" << -1;
    QTest::newRow("texts") << "Alpha"
                           << "Beta" << -1;
    QTest::newRow("equal texts") << "Name"
                                 << "Name" << 0;
}

void TestListViewCompare::compare()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, expected);
    QCOMPARE(sign(listViewCompare(a, b)), expected);
    // Swapping the arguments must flip the sign, which sorting relies on; a tie stays 0 both ways.
    QCOMPARE(sign(listViewCompare(b, a)), -expected);
    // Case matters for texts: two spellings never compare equal, and they
    // follow the locale's case-sensitive order.
    QCOMPARE(sign(listViewCompare("abc", "ABC")), sign(compareTextLocale("abc", "ABC")));
    QVERIFY(listViewCompare("abc", "ABC") != 0);
}

void TestListViewCompare::sortKeysAgree()
{
    // The pool mixes numbers, equal values in different spellings ("0" and "$0"), near-numbers and
    // texts differing only in case. Every ordered pair is tried, each text against itself
    // included: 29 x 29 = 841 comparisons.
    const QStringList pool = {"",
                              "0",
                              "9",
                              "10",
                              "-1",
                              "+1",
                              "$0",
                              "$00001000",
                              "$0000100A",
                              "$FFFFFFFF",
                              "2147483648",
                              "a",
                              "A",
                              "ab",
                              "aB",
                              "Ab",
                              "b",
                              "B",
                              "\u00E4",
                              "\u00C4",
                              "z",
                              "Z",
                              "<outside address table>",
                              "1a",
                              "@x",
                              "_y",
                              "Setup",
                              "SetX",
                              "setx"};
    for (const QString& a : pool) {
        // One key serves the whole inner loop, so comparing must leave it unchanged.
        const ListViewSortKey ka(a);
        for (const QString& b : pool)
            QVERIFY2(sign(ka.compare(ListViewSortKey(b))) == sign(listViewCompare(a, b)), qPrintable(a + " / " + b));
    }
}

void TestListViewCompare::rowSort()
{
    // Ascending, and stable: equal cells keep their earlier order.
    const QStringList cells = {"10", "9", "$A", "b", "a", "10", "B", "$9", "a"};
    // The sort moves row numbers, not cells; the comparison looks the texts up through them.
    std::vector<uint32_t> rows(cells.size());
    for (uint32_t r = 0; r < rows.size(); ++r)
        rows[r] = r;
    sortRowsAscending(rows, [&](uint32_t x, uint32_t y) { return listViewCompare(cells[x], cells[y]); });
    // Checking neighbours is enough to show the order. Rows 0, 2 and 5 hold "10", "$A" and "10",
    // all of value 10, so they must come out in just that sequence.
    for (size_t k = 1; k < rows.size(); ++k) {
        const int c = listViewCompare(cells[rows[k - 1]], cells[rows[k]]);
        QVERIFY(c <= 0);
        if (c == 0)
            QVERIFY(rows[k - 1] < rows[k]);
    }
    // Sorting again changes nothing.
    std::vector<uint32_t> again = rows;
    sortRowsAscending(again, [&](uint32_t x, uint32_t y) { return listViewCompare(cells[x], cells[y]); });
    QCOMPARE(again, rows);

    // Numbers beside texts make no strict order ("2" < "10" < "1a" < "2");
    // the sort still ends with every row exactly once.
    std::mt19937 rng(5);
    const QStringList mixed = {"2", "10", "1a", "$3", "x", "-1", "1b"};
    std::vector<uint32_t> many(5000);
    for (uint32_t r = 0; r < many.size(); ++r)
        many[r] = r;
    // Maps each row to an entry of mixed, so 5000 rows share seven texts and ties and cycles are
    // plentiful.
    std::vector<int> cell(many.size());
    for (int& c : cell)
        c = int(rng() % mixed.size());
    // The standard sorts have undefined behaviour without a strict weak order, so
    // sortRowsAscending must not depend on getting one from its caller.
    sortRowsAscending(many, [&](uint32_t x, uint32_t y) { return listViewCompare(mixed[cell[x]], mixed[cell[y]]); });
    // Sorted back, the row numbers must read 0, 1, 2 and so on. A row that appears twice in place
    // of another breaks this: 0, 1, 1, 3 fails at index 2.
    std::vector<uint32_t> seen = many;
    std::sort(seen.begin(), seen.end());
    for (uint32_t r = 0; r < seen.size(); ++r)
        QCOMPARE(seen[r], r);
}

void TestListViewCompare::keyedAndRankedSortsAgree()
{
    // Thousands of cells in random order (so the column sort makes collation
    // keys) with many repeats (so stability shows): the keyed sort and the
    // sort by ranks give exactly the rows of a plain stable sort.
    const QList<QStringList> pools = {
        {"a", "A", "ab", "aB", "b", "B", "\u00E4", "\u00C4", "z", "Setup", "SetX", "setx", "<x>", "_y", ""},
        {"9", "10", "$A", "$0000000A", "-1", "+9", "$FFFFFFFF", "2147483647", "0"},
    };
    // A fixed seed makes the generator yield the same numbers on each run, so the cells picked are
    // repeatable.
    std::mt19937 rng(11);
    for (const QStringList& pool : pools) {
        std::vector<QString> cells(4000);
        for (QString& c : cells)
            c = pool[int(rng() % pool.size())];
        std::vector<uint32_t> identity(cells.size());
        for (uint32_t r = 0; r < identity.size(); ++r)
            identity[r] = r;

        // The reference result. std::stable_sort is usable here because each pool is all text or
        // all numbers; a pool mixing both could form cycles and leave its behaviour undefined.
        std::vector<uint32_t> expected = identity;
        std::stable_sort(expected.begin(), expected.end(),
                         [&](uint32_t a, uint32_t b) { return listViewCompare(cells[a], cells[b]) < 0; });

        std::vector<uint32_t> keyed = identity;
        sortRowsByTexts(keyed, cells);
        QVERIFY(keyed == expected);

        // Ranks are computed from rows in random order, while the sort by rank starts from
        // ascending rows. The ranks may therefore depend on the cell contents alone. Equal cells
        // such as "10" and "$A" need equal ranks, or their rows would no longer keep the ascending
        // order that the reference has.
        std::vector<uint32_t> shuffled = identity;
        std::shuffle(shuffled.begin(), shuffled.end(), rng);
        const std::vector<uint32_t> rank = listViewRanks(ListViewColumn(cells), shuffled);
        std::vector<uint32_t> ranked = identity;
        sortRowsByRank(ranked, rank);
        QVERIFY(ranked == expected);
    }
}

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestListViewCompare)
#include "tst_listviewcompare.moc"
