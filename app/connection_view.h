#pragma once
#include <functional>
#include <string>
#include <vector>

#include "registry/connection_config.h"

class QLabel;
class QStatusBar;
class QTableWidget;

namespace zevo {

// The main window's device list and status bar as the connection variants drive them.
class TQtConnectionView final : public TConnectionView {
public:
    TQtConnectionView(QTableWidget& list, QStatusBar& statusBar);

    void SetColumns(const std::vector<TListColumn>& columns) override;
    void SetColumnWidth(int index, int width) override;
    int ListClientWidth() const override;
    void ClearRows() override;
    void AddRow(int icon, const std::vector<std::string>& cells) override;
    void SetStatusPanels(const std::vector<TStatusPanel>& panels) override;
    void SetStatusText(int panel, const std::string& text) override;
    void ShowMessage(const std::string& text) override;
    void SetTrafficCapture(bool on, const std::string& port) override;

    // nullptr outside the panels.
    QLabel* Panel(int index) const;
    int PanelCount() const { return static_cast<int>(FPanels.size()); }

    // Where messages and the traffic monitor's capture go; set by the main window.
    std::function<void(const std::string&)> OnMessage;
    std::function<void(bool on, const std::string& port)> OnTrafficCapture;
    // Told after rows came or went.
    std::function<void()> OnRowsChanged;

private:
    QTableWidget* FList;
    QStatusBar* FStatusBar;
    std::vector<QLabel*> FPanels;
};

}  // namespace zevo
