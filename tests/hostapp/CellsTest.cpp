// The plugin's default columns in the host program, asked for cell by cell
// at every paint as the file manager asks: each panel's cells come from its
// own computer's listing, whichever panel was listed last.
#include "hostbed/HostBed.h"
#include "support/TestService.h"
#include "support/WideText.h"

#include <gtest/gtest.h>

using testbed::TestService;

namespace {

struct Row {
    std::string name;
    std::vector<std::string> cells;
};

// Every service row of the panel with its cells, after the panel was drawn
// again.
std::vector<Row> PaintedRows(hostbed::HostBed& bed, CPanel& panel)
{
    std::vector<Row> rows;
    bed.OnUi([&] {
        ::RedrawWindow(panel.m_hList, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        const CContentColumns& view = bed.Frame().m_Columns;
        for (const PanelEntry& entry : panel.m_Entries) {
            if (entry.IsFolder() || entry.fd.cFileName[0] == L'#')
                continue;
            const std::wstring remote =
                (panel.m_strPath == L"\\" ? std::wstring(L"\\") : panel.m_strPath + L"\\") + entry.fd.cFileName;
            Row row{testbed::A(entry.fd.cFileName), {}};
            for (const ContentColumn& column : view.Columns())
                row.cells.push_back(testbed::A(view.Cell(remote, column)));
            rows.push_back(row);
        }
    });
    return rows;
}

} // namespace

TEST(Cells, TwoPanelsOnTwoComputersBothRepaintedFillEveryCell)
{
    TestService service("", "cellsvc");
    ASSERT_TRUE(service.valid());
    // The right panel on the local root, the left one on SERVER1 listed
    // after it; then the right one is read again.
    hostbed::HostBed bed(hostbed::TwoComputers("SERVER1"));
    ASSERT_TRUE(bed.Ready());
    std::vector<std::string> headers;
    bed.OnUi([&] {
        for (const ContentColumn& column : bed.Frame().m_Columns.Columns())
            headers.push_back(testbed::A(column.header));
    });
    ASSERT_EQ(headers, (std::vector<std::string>{"Status", "Startup type", "Log on as", "Description"}));

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "left panel listed last" : "right panel listed last");
        if (round == 1)
            bed.OnUi([&] { bed.Frame().Right().Reread(); });
        for (CPanel* panel : {&bed.Frame().Left(), &bed.Frame().Right()}) {
            SCOPED_TRACE(panel == &bed.Frame().Left() ? "left" : "right");
            const std::vector<Row> rows = PaintedRows(bed, *panel);
            ASSERT_GT(rows.size(), 3u);
            bool bSeen = false;
            for (const Row& row : rows) {
                SCOPED_TRACE(row.name);
                // Status, Startup type and Log on as: every service has them.
                for (size_t i = 0; i < 3; ++i)
                    EXPECT_NE(row.cells[i], "") << headers[i];
                if (row.name.compare(0, service.DisplayName().size(), service.DisplayName()) == 0) {
                    bSeen = true;
                    EXPECT_EQ(row.cells[0], "Stopped");
                    EXPECT_EQ(row.cells[1], "Manual");
                }
            }
            EXPECT_TRUE(bSeen);
        }
    }
}

TEST(Cells, AComputerTakenOffTheListHasNoCellsAndTheRootsFoldersNone)
{
    hostbed::HostBed bed(hostbed::TwoComputers("SERVER1"));
    ASSERT_TRUE(bed.Ready());
    ASSERT_FALSE(PaintedRows(bed, bed.Frame().Left()).empty());
    std::vector<std::string> cells;
    bed.OnUi([&] {
        const CContentColumns& view = bed.Frame().m_Columns;
        // The computer folder in the root is no service.
        cells.push_back(testbed::A(view.Cell(L"\\SERVER1", view.Columns().front())));
        std::wstring root = L"\\";
        std::wstring verb = L"quote remove SERVER1";
        bed.Frame().m_Plugin.ExecuteFile(bed.Frame().m_hWnd, root, verb.c_str());
    });
    for (const Row& row : PaintedRows(bed, bed.Frame().Left())) {
        for (const std::string& cell : row.cells)
            cells.push_back(cell);
    }
    for (const std::string& cell : cells)
        EXPECT_EQ(cell, "");
}
