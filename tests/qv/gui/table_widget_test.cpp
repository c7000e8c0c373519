// The table widget: column widths from preferred widths and flexes, the title
// row that stays while the other rows scroll, the pieces cut from the lines
// strip, row selection and double clicks, removal and clearing.
#include <gtest/gtest.h>

#include <string>

#include "ControlTestSupport.h"
#include "GuiTestSupport.h"
#include "qv/gui/TableWidget.h"
#include "qv/gui/WidgetFactory.h"

using namespace qv::gui;
using namespace qv::gui::test;
using qv::misc::Vector;

namespace {

/// A cell whose content asks for w x h (through one image child).
std::string CellXml(int w, int h, const std::string& extra = "")
{
    return "<cell " + extra + "><image_widget width=\"" + std::to_string(w) + "\" height=\"" + std::to_string(h) +
           "\"/></cell>";
}

// Loads a table without BuildRoot, so that a test can reach the parsed document and load from it
// again. Members are destroyed in reverse order: the table and its root go before the document
// they were loaded from.
struct Table
{
    explicit Table(const std::string& element, const std::string& templates = "")
    {
        ControlTextures();
        RegisterTestWidgets();
        doc = ParseXml("<doc>" + element + "<templates>" + templates + "</templates></doc>");
        root.reset(new CTestRoot());
        table.reset(new CTableWidget());
        root->AddWidget(table);
        table->Load(doc->GetFirstChild().GetChild("table_widget"), doc->GetFirstChild().GetChild("templates"));
        // Drops what loading has reported, so that Names() lists what the test itself causes, in
        // order.
        root->Actions.clear();
    }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> n;
        for (const auto& a : root->Actions)
            n.push_back(a.first);
        return n;
    }
    std::unique_ptr<qv::core::CSettings> doc;
    boost::intrusive_ptr<CTestRoot> root;
    boost::intrusive_ptr<CTableWidget> table;
};

/// Ten rows of one 40 x 20 cell; row 0 is the title; four rows visible.
std::string TitledRows(const char* height = "4", const char* title = "true")
{
    // height is given in rows, not pixels: "4" with rows of 20 makes a table 80 high. title is
    // passed on as text because the exact spelling counts.
    std::string rows;
    for (int i = 0; i < 10; ++i)
        rows += "<row>" + CellXml(40, 20) + "</row>";
    return std::string("<table_widget table_template=\"t\" table_height=\"") + height + "\" has_title=\"" + title +
           "\" enable_selection=\"true\"><rows>" + rows + "</rows></table_widget>";
}

const char kScrollTemplates[] =
    R"(<table_template id="t" scroll_template="s"/>
       <scroll_template id="s" vertical="true" thumb_image="sthumb" top_image="arrow" bottom_image="arrow"
           back_image="trough"/>)";

} // namespace

TEST(TableWidget, FlexColumnsShareTheFreeWidth)
{
    Table t("<table_widget><rows><row>" + CellXml(50, 20) + CellXml(80, 20, "flex=\"1\"") +
            CellXml(60, 30, "flex=\"2\"") + "</row></rows></table_widget>");
    // The count is columns first (3 x 1), while GetCell takes the row first.
    EXPECT_EQ(t.table->GetCellsCount(), Vector<int>(3, 1));
    // 50 fixed + max(80 x 3 / 1, 60 x 3 / 2); the tallest cell gives the height.
    EXPECT_EQ(t.table->GetPreferredSize(), Vector<float>(290, 30));
    // Of the 300, 50 stay with the fixed column, and the free 250 are split 1 to 2: 83.33 and
    // 166.67. At the preferred 290 the shares would be 80 and 160, so the cell asking for 80 just
    // fits.
    t.table->SetSize(300, 30);
    const std::vector<float>& w = t.table->GetColumnWidths();
    ASSERT_EQ(w.size(), 3u);
    EXPECT_FLOAT_EQ(w[0], 50);
    EXPECT_NEAR(w[1], 250.0f / 3, 1e-3);
    EXPECT_NEAR(w[2], 500.0f / 3, 1e-3);
    // Cells are sized and placed by the columns, hidden (the table draws them).
    CWidget* c2 = t.table->GetCell(0, 2);
    ASSERT_TRUE(c2);
    EXPECT_NEAR(c2->GetOffset().X, 50 + 250.0f / 3, 1e-3);
    EXPECT_NEAR(c2->GetSize().X, 500.0f / 3, 1e-3);
    EXPECT_FLOAT_EQ(c2->GetSize().Y, 30);
    EXPECT_TRUE(c2->GetFlags() & CBaseWidget::FlagHidden);
    EXPECT_TRUE(t.table->GetFlags() & CBaseWidget::FlagClipDraw);
    EXPECT_EQ(t.table->GetCell(0, 3), nullptr);
    EXPECT_EQ(t.table->GetCell(-1, 0), nullptr);
}

TEST(TableWidget, ShortRowsAreFilledWithEmptyCells)
{
    Table t("<table_widget><rows><row>" + CellXml(10, 10) + CellXml(10, 10) + "</row><row>" + CellXml(10, 10) +
            "</row></rows></table_widget>");
    EXPECT_EQ(t.table->GetCellsCount(), Vector<int>(2, 2));
    // The filled place counts in the row but has no widget, so GetCell answers null for it as it
    // does outside the table.
    ASSERT_EQ(t.table->GetRows()[1].size(), 2u);
    EXPECT_EQ(t.table->GetCell(1, 1), nullptr);
    // A row appended from a script with more cells widens every row.
    auto row = ParseXml("<row>" + CellXml(10, 10) + CellXml(10, 10) + CellXml(10, 10) + "</row>");
    t.table->LoadRow(row->GetFirstChild(), t.doc->GetFirstChild().GetChild("templates"));
    // The counts are read after FitCells; by then both older rows have a third place too.
    t.table->FitCells();
    EXPECT_EQ(t.table->GetCellsCount(), Vector<int>(3, 3));
    for (const CTableWidget::Row& r : t.table->GetRows())
        EXPECT_EQ(r.size(), 3u);
}

TEST(TableWidget, TitleRowStaysWhileTheOtherRowsScroll)
{
    Table t(TitledRows(), kScrollTemplates);
    CScrollWidget* s = t.table->GetScrollWidget();
    ASSERT_TRUE(s);
    EXPECT_TRUE(t.table->HasTitle());
    EXPECT_FLOAT_EQ(t.table->GetSize().Y, 80);
    EXPECT_FALSE(s->GetFlags() & (CBaseWidget::FlagHidden | CBaseWidget::FlagDisabled));
    // The scrolled height is that of the nine rows under the title, 9 x 20 = 180, and a page is
    // the 80 of the table less the title's 20.
    EXPECT_FLOAT_EQ(s->GetMaxValue(), 180);
    EXPECT_FLOAT_EQ(s->GetPageSize(), 60);
    EXPECT_FLOAT_EQ(s->GetWheelFactor(), 12);
    EXPECT_FLOAT_EQ(s->GetButtonValue(), 35);
    EXPECT_FLOAT_EQ(s->GetOffset().Y, 20);
    EXPECT_FLOAT_EQ(s->GetSize().Y, 60);
    EXPECT_FLOAT_EQ(s->GetOffset().X, t.table->GetSize().X - s->GetSize().X);
    // Title cells come first for input.
    EXPECT_EQ(t.table->GetCell(0, 0)->GetLayer(), CWidget::LayerAlwaysOnTop);

    s->SetValue(15);
    // A scrolled row r lies at 20 x r - 15: row 1 at 5, partly under the title, and row 2 at 25.
    EXPECT_FLOAT_EQ(t.table->GetCell(0, 0)->GetOffset().Y, 0);
    EXPECT_FLOAT_EQ(t.table->GetCell(1, 0)->GetOffset().Y, 5);
    EXPECT_FLOAT_EQ(t.table->GetCell(2, 0)->GetOffset().Y, 25);
    EXPECT_EQ(t.Names(), std::vector<std::string>{"value_changed"}); // the parent sees it too

    // A click on the title selects the row scrolled under it there, never the title.
    t.root->Actions.clear();
    // Row 1 covers y from 5 to 25 and so contains the 10, though the title is in front there.
    t.table->OnMouseDown(Vector<int>(10, 10), CBaseWidget::LeftButton, 0, false);
    EXPECT_EQ(t.table->GetSelectedRow(), 1);
    EXPECT_EQ(t.Names(), std::vector<std::string>{"row_selected"});
    // The title cannot be selected and row 1 already is, so neither call sends an action; the one
    // counted is from the click.
    t.table->SelectRow(0);
    t.table->SelectRow(1);
    EXPECT_EQ(t.table->GetSelectedRow(), 1);
    EXPECT_EQ(t.root->Actions.size(), 1u);

    // Double clicks report outside the title row only.
    t.root->Actions.clear();
    // Moving the scroll value sends value_changed, which is why the list is cleared once more
    // behind it.
    s->SetValue(0);
    t.root->Actions.clear();
    // y = 10 is in the title; y = 30 is in row 1, which covers 20 to 40 again.
    t.table->OnDoubleClick(Vector<int>(10, 10), 0, false);
    EXPECT_TRUE(t.root->Actions.empty());
    t.table->OnDoubleClick(Vector<int>(10, 30), 0, false);
    EXPECT_EQ(t.Names(), std::vector<std::string>{"table_double_click"});
    EXPECT_EQ(t.table->GetSelectedRow(), 1) << "a double click does not select";

    // The wheel goes to the scroll widget: 12 pixels a step.
    EXPECT_TRUE(t.table->OnMouseWheel(Vector<int>(10, 30), -1, 0, false));
    EXPECT_FLOAT_EQ(s->GetValue(), 12);
}

TEST(TableWidget, WithoutARowLimitTheScrollWidgetHides)
{
    // A limit of 12 rows is above the ten there are, so all show: 10 x 20 = 200. The scroll widget
    // still exists and is switched off by both flags.
    Table t(TitledRows("12"), kScrollTemplates);
    CScrollWidget* s = t.table->GetScrollWidget();
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->GetFlags() & CBaseWidget::FlagHidden);
    EXPECT_TRUE(s->GetFlags() & CBaseWidget::FlagDisabled);
    EXPECT_FLOAT_EQ(t.table->GetSize().Y, 200);
}

TEST(TableWidget, LinesStripIsCutIntoFifteenPieces)
{
    Table t("<table_widget table_template=\"t\"/>", "<table_template id=\"t\" lines_image=\"lines150\"/>");
    EXPECT_FLOAT_EQ(t.table->GetPieceWidth(), 8);
    EXPECT_FLOAT_EQ(t.table->GetPieceHeight(), 8);
    for (int i = 0; i < CTableWidget::LinePieceCount; ++i)
    {
        const qv::graphics::CImage& p = t.table->GetLinePiece(i);
        ASSERT_TRUE(p.HasSourceRect()) << i;
        // The strip is divided in steps of 10, and one pixel is left out on either side of a
        // piece, which leaves 8. Piece 2 begins at 21, the last one, 14, at 141.
        EXPECT_EQ(p.GetSourceRect().X, 1 + 10 * i) << i;
        EXPECT_EQ(p.GetSourceRect().Y, 0);
        EXPECT_EQ(p.GetSourceRect().Width, 8);
        EXPECT_EQ(p.GetSourceRect().Height, 8);
        EXPECT_EQ(p.GetFlags(), qv::graphics::CImage::FlagIntDest);
    }
    // No strip: no pieces, nothing to draw.
    Table none("<table_widget/>");
    EXPECT_FLOAT_EQ(none.table->GetPieceWidth(), 0);
    EXPECT_EQ(none.table->GetLinePiece(0).GetTexture(), nullptr);
}

TEST(TableWidget, SelectionShowsTheSelectionBackAndFollowsRemovedRows)
{
    std::string rows;
    for (int i = 0; i < 4; ++i)
        rows += "<row>" + CellXml(20, 10) + CellXml(20, 10) + "</row>";
    Table t("<table_widget table_template=\"t\" enable_selection=\"True\" selection_back=\"check\"><rows>" + rows +
                "</rows></table_widget>",
            "<table_template id=\"t\" default_back_image=\"box\" default_selection_back=\"graybox\"/>");
    EXPECT_FALSE(t.table->IsSelectionEnabled()) << "only the exact text \"true\" switches it on";
    // The element's own selection_back wins over the template's default, graybox. The cells' backs
    // have no such entry and take the default, box.
    EXPECT_EQ(t.table->GetSelectionBack(), qv::StringA88("check"));
    const CTableWidget::Cell& cell = t.table->GetRows()[2][1];
    ASSERT_TRUE(cell.Back);
    EXPECT_EQ(cell.BackImage, qv::StringA88("box"));
    const qv::graphics::CTexture* box = cell.Back->GetImage().GetTexture();
    ASSERT_TRUE(box);

    // Rows are 10 high, so y = 25 is in row 2.
    t.table->OnMouseDown(Vector<int>(5, 25), CBaseWidget::LeftButton, 0, false);
    EXPECT_EQ(t.table->GetSelectedRow(), -1) << "clicks select only with selection enabled";

    // The switch governs clicks; a call selects regardless of it.
    t.table->SelectRow(2);
    EXPECT_EQ(t.Names(), std::vector<std::string>{"row_selected"});
    EXPECT_NE(cell.Back->GetImage().GetTexture(), box);
    EXPECT_TRUE(cell.Back->GetImage().GetFlags() & qv::graphics::CImage::FlagBoxImage);
    t.table->SelectRow(9);
    t.table->SelectRow(-1);
    EXPECT_EQ(t.table->GetSelectedRow(), 2);
    t.table->SelectRow(3);
    EXPECT_EQ(t.table->GetRows()[2][1].Back->GetImage().GetTexture(), box) << "the old row gets its own back again";

    // Removing rows keeps the selection on its row; removing that row clears it.
    t.table->RemoveRow(0);
    EXPECT_EQ(t.table->GetCellsCount(), Vector<int>(2, 3));
    // Row 3 was selected; with row 0 gone the same row has index 2.
    EXPECT_EQ(t.table->GetSelectedRow(), 2);
    t.table->RemoveRow(2);
    EXPECT_EQ(t.table->GetSelectedRow(), -1);
    t.table->RemoveRow(7); // nothing
    EXPECT_EQ(t.table->GetCellsCount(), Vector<int>(2, 2));
    t.root->Actions.clear();
    t.table->SelectRow(1);
    EXPECT_EQ(t.table->GetSelectedRow(), 1);
    EXPECT_EQ(t.root->Actions.size(), 1u);
    EXPECT_FLOAT_EQ(t.table->GetCell(1, 0)->GetOffset().Y, 10) << "the rows close up";

    // Row templates repeat the loaded rows; indices beyond them do nothing.
    EXPECT_EQ(t.table->GetRowTemplateCount(), 4u);
    // The templates are counted from the four rows of the element and are not reduced by
    // RemoveRow, so 3 is the last valid index while two rows are left.
    t.table->LoadRowTemplate(4);
    EXPECT_EQ(t.table->GetCellsCount().Y, 2);
    t.table->LoadRowTemplate(3);
    EXPECT_EQ(t.table->GetCellsCount(), Vector<int>(2, 3));

    t.table->ClearTable();
    // Clearing drops the columns as well as the rows, so both counts are 0.
    EXPECT_EQ(t.table->GetCellsCount(), Vector<int>(0, 0));
    EXPECT_EQ(t.table->GetSelectedRow(), -1);
    EXPECT_EQ(t.table->GetCell(0, 0), nullptr);
}

TEST(TableWidget, LoadingAgainReplacesTheRowsAndTheFactoryMakesTables)
{
    Table t(TitledRows("4", "True"), kScrollTemplates);
    // As with enable_selection, "True" is not the exact text and leaves the title off.
    EXPECT_FALSE(t.table->HasTitle());
    // The same element is loaded once more: ten rows afterwards, not twenty, show that Load does
    // not append.
    t.table->Load(t.doc->GetFirstChild().GetChild("table_widget"), t.doc->GetFirstChild().GetChild("templates"));
    EXPECT_EQ(t.table->GetCellsCount(), Vector<int>(1, 10));
    RegisterStandardWidgets();
    WidgetPtr made = CWidgetFactory::Instance().Create("table_widget");
    // The cast gives null for a null pointer too, so this one check covers both a missing widget
    // and one of another type.
    EXPECT_TRUE(dynamic_cast<CTableWidget*>(made.get()));
}
