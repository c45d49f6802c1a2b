#pragma once
// The plugin's columns and typed commands as the file manager uses them:
// through the content exports and the "quote" verb of a private copy of the
// module.
#include "PanelHarness.h"
#include "plugin/ContentApi.h"

#include <functional>
#include <string>
#include <vector>

namespace columns {

struct Cell {
    int type = 0;
    std::wstring text; // ft_stringw / ft_string, in UTF-16
    int number = 0;    // ft_numeric_32
};

class ColumnsPlugin : public panel::PluginCopy {
public:
    explicit ColumnsPlugin(const panel::PanelSettings& settings = {});
    bool HasContent() const noexcept;

    // FsContentGetValueW, as the host asks for a cell (first with
    // CONTENT_DELAYIFSLOW; a delayed cell again without it).
    Cell CellW(const std::wstring& path, int field, int flags = CONTENT_DELAYIFSLOW) const;
    // FsContentStopGetValueW: the user left the folder.
    void StopCells(const std::wstring& path) const;
    // FsContentGetValue, the text read back from the code page.
    Cell CellA(const std::string& path, int field) const;
    // FsContentGetSupportedField: the name (from the code page) and the type.
    int Field(int index, std::string& name) const;
    bool DefaultView(std::string& contents, std::string& headers, std::string& widths, std::string& options) const;

    // Runs "quote COMMAND" through FsExecuteFile on a thread of its own,
    // as typed in the panel at `path`. Every message box the command shows
    // is recorded and answered by `answer` (given its text; IDOK, IDYES or
    // IDNO), and so is the confirmation of the services to start or stop
    // first, as "confirm: " and its line (answered Yes unless `answer`
    // says). False when the command did not end within the bound.
    using Answer = std::function<int(const std::string& text)>;
    bool Command(const std::string& path, const std::string& line, std::vector<std::string>& boxes,
                 const Answer& answer = {}) const;

private:
    decltype(&FsExecuteFile) m_pExecute = nullptr;
    void* m_pGetValueW = nullptr;
    void* m_pGetValue = nullptr;
    void* m_pGetField = nullptr;
    void* m_pGetView = nullptr;
};

// The service's key name, display name, state and process as the service
// manager reports them now.
struct ManagerView {
    std::wstring binaryPath;
    DWORD state = 0;
    DWORD processId = 0;
    DWORD startType = 0;
};
ManagerView ViewOf(const std::string& name);

} // namespace columns
