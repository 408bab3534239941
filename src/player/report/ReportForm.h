#pragma once
// The report windows: the base window with its parameter panel, button row,
// the four grid levels with their footers, progress bars and exports; and
// the discrete sensors report's window with its parameter fields. The
// windows only show and forward: the report builds and owns the tables.

#include "player/report/ReportDiscreteSensors.h"
#include "player/report/ReportView.h"
#include "shell/FormZemlarExpert.h"

#include <array>
#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QFormLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QProgressBar;
class QPushButton;
class QSortFilterProxyModel;
class QTabWidget;
class QToolButton;
class QTreeView;

namespace zemlar {

class TReportGroupModel;

class TFormZemlarExpertReport : public TFormZemlarExpert, public TZemlarExpertReportForm {
    Q_OBJECT
public:
    TFormZemlarExpertReport(QWidget *AParent, TZemlarExpertStore *AStore, TZemlarExpertReportEnvironment AEnvironment);
    ~TFormZemlarExpertReport() override;

    TZemlarExpertReport *Report() const { return FReport.get(); }
    bool ExportMode() const { return FExportMode; }

    // The file an export goes to, asked with the export dialog; empty
    // cancels. Replaceable so tests need not drive the platform dialog.
    std::function<QString(const QString &AExtension)> ChooseExportFile;
    // How a failed build or export is shown; by default the error box.
    std::function<void(const std::exception &AError)> OnError;
    // The name a layout is saved under, asked with an input box; empty
    // cancels. Replaceable like ChooseExportFile.
    std::function<QString()> AskLayoutName;

    // The four views' layouts, one after another, and back.
    QByteArray CurrentLayout() const;
    void RestoreLayout(const QByteArray &ALayout);
    QByteArray DefaultLayout() const { return FViewDefaults; }
    QString ActiveLayout() const { return FViewMenuActive; }

    void InitStored() override;
    void ReadStored() override;
    void WriteStored() override;
    void EnableTables(bool AEnable) override;

    void Build();
    void Export(TReportExportFormat AFormat);
    // The filter of the current level: one column holding a text.
    void EditFilter();
    // The rows a level's view shows, in table order.
    std::vector<int> VisibleRows(TZemlarExpertReportLevel ALevel) const;
    // Groups a level's rows by a column (−1: no groups).
    void SetGroupColumn(TZemlarExpertReportLevel ALevel, int AColumn);
    // Opens or closes the groups of the current level, or of all levels.
    virtual void ExpandLevels(bool AAll);
    virtual void CollapseLevels(bool AAll);
    void SetProgress(TZemlarExpertReportProgressBar ABar, int AMin, int AMax, int APosition, bool AVisible);

    QGroupBox *ParamsGroup = nullptr;
    QCheckBox *CBExportExpandAll = nullptr;
    QCheckBox *CBReportCache = nullptr;
    QPushButton *BtnInitParams = nullptr;
    QPushButton *BtnParams = nullptr;
    QPushButton *BtnBuild = nullptr;
    QPushButton *BtnView = nullptr;
    QMenu *ViewMenu = nullptr;
    QPushButton *BtnExport = nullptr;
    QPushButton *BtnClose = nullptr;
    QMenu *ExportMenu = nullptr;
    QAction *ActionViewExpand = nullptr;
    QAction *ActionViewExpandAll = nullptr;
    QAction *ActionViewCollapse = nullptr;
    QAction *ActionViewCollapseAll = nullptr;
    QAction *ActionViewFilter = nullptr;
    // The context menu of the tables.
    QMenu *TableMenu = nullptr;
    QTabWidget *Levels = nullptr;
    std::array<QTreeView *, ReportLevelCount> Views{};
    std::array<QLabel *, ReportLevelCount> Footers{};
    QWidget *ProgressPanel = nullptr;
    QProgressBar *ProgressMain = nullptr;
    QProgressBar *ProgressFile = nullptr;

protected:
    // The descendant's constructor calls it once its fields exist.
    void Setup();
    virtual std::unique_ptr<TZemlarExpertReport> CreateReport(TZemlarExpertReportEnvironment AEnvironment) = 0;
    void ReadParams(TZemlarExpertReportParams &AParams) override;
    QFormLayout *ParamsLayout = nullptr;

private:
    void UpdateFooters();
    void SpanGroupRows(int ALevel);
    void SetBuilding(bool ABuilding);
    void RebuildViewMenu();
    void SaveLayout();
    void ApplyOrDeleteLayout(int ATag);

    std::unique_ptr<TZemlarExpertReport> FReport;
    TZemlarExpertReportEnvironment FEnvironment;
    std::array<TReportLevelModel *, ReportLevelCount> FModels{};
    std::array<QSortFilterProxyModel *, ReportLevelCount> FFilters{};
    std::array<TReportGroupModel *, ReportLevelCount> FGroups{};
    bool FExportMode = false;
    bool FBuilding = false;
    QByteArray FViewDefaults;
    QString FViewMenuActive;
};

class TFormZemlarExpertReportDiscreteSensors : public TFormZemlarExpertReport {
    Q_OBJECT
public:
    // AObjects gives the object numbers to offer and the index of the one
    // to check (the application options' ObjectNumber, ObjectAmount and
    // CurrentObjectIndex).
    using TObjectSource = std::function<std::pair<QList<int>, int>()>;
    TFormZemlarExpertReportDiscreteSensors(QWidget *AParent, TZemlarExpertStore *AStore,
                                           TZemlarExpertReportEnvironment AEnvironment, TObjectSource AObjects);
    ~TFormZemlarExpertReportDiscreteSensors() override;

    void InitStored() override;
    void ReadStored() override;
    void WriteStored() override;

    // Rebuilds the object list and reloads the parameters, then shows.
    void Run();

    QListWidget *CLBObjects = nullptr;
    QDateEdit *DEDateBeg = nullptr;
    QDateEdit *DEDateEnd = nullptr;
    QLineEdit *BEBetweenPointMaxSeconds = nullptr;
    QLineEdit *BEStageDurationMinSeconds = nullptr;
    // The buttons of the two seconds fields: the duration editor.
    QToolButton *BtnBetweenPointMaxSeconds = nullptr;
    QToolButton *BtnStageDurationMinSeconds = nullptr;
    QDoubleSpinBox *CEResultFactor = nullptr;
    QComboBox *CBoxSensor = nullptr;
    QComboBox *CBoxResultSensorState = nullptr;
    QCheckBox *CBDownloadEnabled = nullptr;

protected:
    std::unique_ptr<TZemlarExpertReport> CreateReport(TZemlarExpertReportEnvironment AEnvironment) override;
    void ReadParams(TZemlarExpertReportParams &AParams) override;

private:
    void FillObjects();
    TObjectSource FObjects;
    bool FRun = false; // shown at least once
};

} // namespace zemlar
