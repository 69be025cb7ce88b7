#pragma once
// The diagnosis summary: what the probe found, as one status row per stage of the run's primary
// band (or the edition's evidence lines), and "Continue" ("diagnosis-continue"), which starts the
// competing-owner check. What it shows is decided in flow/DiagnosisSummary.h; the screen only
// renders it. A step row of a non-administrator stage reports "admin_warning_shown" when it
// comes on screen (once per domain for the process, through the model).

#include "flow/DiagnosisSummary.h"
#include "flow/SetupFlowModel.h"
#include "services/AppServices.h"
#include "views/FeldrakeLinks.h"

#include <QWidget>

#include <memory>

namespace qrvn {

class CrayonButton;
class ScreenScaffold;

class DiagnosisSummaryView : public QWidget {
public:
    static constexpr int kContentSpacing = 10;
    static constexpr int kButtonTopPadding = 7;
    static constexpr const char* kSurface = "diagnosis_summary";

    DiagnosisSummaryView(std::weak_ptr<SetupFlowModel> model, AppServices services,
                         LinkServices links, QWidget* parent = nullptr);

    ScreenScaffold* scaffold() const { return scaffold_; }
    CrayonButton* continueButton() const { return continue_; }

private:
    QWidget* evidenceBlock(const DiagnosisEvidence& evidence);
    QWidget* rowsCard(const std::vector<SummaryRowModel>& rows);
    void continueRun();

    std::weak_ptr<SetupFlowModel> model_;
    AppServices services_;
    ScreenScaffold* scaffold_ = nullptr;
    CrayonButton* continue_ = nullptr;
};

} // namespace qrvn
