/*
 * Declares the camera form as a TFormZemlarExpert that builds its widgets itself and publishes
 * them as pointer fields. It works with a TCameraController held by reference and with a function
 * that returns the main window's options. Two TPhotoCardModel instances feed the online and
 * offline list views. InitStored, ReadStored and WriteStored carry its stored settings, including
 * a byte-array layout of those views. The show and resize handlers, together with FSplitterPlaced,
 * handle the splitter placement.
 */
#pragma once
// The camera window "Управление камерами объекта": photo requests for the
// selected object, the photos that arrived and those of the archive, their
// preview and the message panel. It shows what TCameraController reports
// and forwards its menus and buttons there.

#include "monitor/ApplicationOptions.h"
#include "monitor/camera/CameraController.h"
#include "shell/FormZemlarExpert.h"

#include <functional>

class QCheckBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QListView;
class QListWidget;
class QMenu;
class QSplitter;
class QTabWidget;
class QTextEdit;
class QTimeEdit;
class QToolButton;
class QWidget;

namespace zemlar {

class TPhotoCardModel;

class TFormZemlarExpertCamera : public TFormZemlarExpert {
    Q_OBJECT
public:
    // Public so that code outside the form can refer to the same left splitter default that the
    // form uses.
    static constexpr int DefaultSplitterLeft = 263;
    // The main window's options: object numbers and the current object.
    using TOptionsSource = std::function<const TApplicationOptions &()>;

    // The controller is bound by reference and is not owned, so it must outlive the form. The
    // options come through a function, so each call reads the current options rather than a copy
    // taken at construction.
    TFormZemlarExpertCamera(TCameraController &camera, TOptionsSource options, QWidget *parent = nullptr,
                            TZemlarExpertStore *store = nullptr);
    ~TFormZemlarExpertCamera() override;

    // Returns the same controller object that was passed to the constructor, not a copy.
    TCameraController &Camera() { return FCamera; }

    void InitStored() override;
    void ReadStored() override;
    void WriteStored() override;

    // "Загрузить архивные снимки".
    void LoadArchive();
    // The archive group's caption for the current checks.
    QString ArchiveCaption() const;

    // Every widget and action pointer starts as null and stays null until BuildControls creates
    // it. Code that may run before that must check for null.
    QListWidget *CLBObjects = nullptr;
    QListWidget *CLBCameras = nullptr;
    QLabel *LCurrentObject = nullptr;
    QToolButton *BtnOperations = nullptr;
    QMenu *PMOperations = nullptr;
    QMenu *PMTakePhoto = nullptr;
    QAction *ALoadArchive = nullptr;
    QAction *AClearOnline = nullptr;
    QAction *AClearOffline = nullptr;
    QAction *AClearPreview = nullptr;
    QAction *AResetDates = nullptr;
    QGroupBox *GBArchive = nullptr;
    QDateEdit *cxDEDateBeg = nullptr;
    QDateEdit *cxDEDateEnd = nullptr;
    QTimeEdit *cxTETimeBeg = nullptr;
    QTimeEdit *cxTETimeEnd = nullptr;
    QCheckBox *CBTimeBeg = nullptr;
    QCheckBox *CBTimeEnd = nullptr;
    QCheckBox *CBDownloadEnabled = nullptr;
    QCheckBox *CBLoadAndAppend = nullptr;
    QCheckBox *cxCBStretch = nullptr;
    QToolButton *BtnLoadArchive = nullptr;
    QTabWidget *cxPCShots = nullptr;
    QListView *cxGShotsOnline = nullptr;
    QListView *cxGShotsOffline = nullptr;
    QLabel *ImagePreview = nullptr;
    QLabel *LInfo = nullptr;
    QToolButton *BtnPrior = nullptr;
    QToolButton *BtnNext = nullptr;
    QTextEdit *RELog = nullptr;
    QWidget *PanelLeft = nullptr;
    QWidget *PanelMainTopTop = nullptr;
    QSplitter *cxSplitterLeft = nullptr;
    QSplitter *SplitterRight = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void BuildControls();
    void FillLists();
    int SelectedObjectNumber() const;
    // Returns a list of ints, which can be empty when nothing is checked.
    QList<int> CheckedNumbers(const QListWidget *list) const;
    void SetAllChecked(QListWidget *list, bool checked);
    void UpdateActions();
    void UpdateArchiveCaption();
    void AddLogLine(const QString &text, QRgb color, bool bold);
    void ShowRecord(QListView *view, const QModelIndex &index);
    void ShowPreview();
    void ClearPreview();
    void ResetDates();
    QListView *ActiveView() const;
    // Works together with ApplyViewsLayout, and FViewDefaults has the same byte-array form.
    QByteArray ViewsLayout() const;
    void ApplyViewsLayout(const QByteArray &layout);

    // A reference member, so the form can be neither copied nor reassigned to another controller.
    TCameraController &FCamera;
    // Called whenever options are needed, so it must stay callable for the form's whole lifetime.
    TOptionsSource FOptions;
    // Raw pointers that start as null. Neither is usable until it has been assigned.
    TPhotoCardModel *FOnlineModel = nullptr;
    TPhotoCardModel *FOfflineModel = nullptr;
    QByteArray FViewDefaults;
    // A byte array of picture data, kept apart from the preview label itself.
    QByteArray FPreviewPicture;
    bool FPreviewShown = false;
    bool FFilling = false;
    bool FSplitterPlaced = false;
};

} // namespace zemlar
