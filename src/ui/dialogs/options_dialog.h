#pragma once
// The Options dialog TfOptions: the upload and proxy fields of the user options on two pages,
// "Upload" and "Proxy". OK validates every numeric field (the faulty one is focused with its
// text selected), takes the fields over with ApplyOptions (the service proxy is re-created
// when the proxy settings changed) and saves "default.dat"; Cancel takes nothing over.
// Changing the page is allowed only while the fields are valid.
// GUI thread only.
#include <QAbstractSpinBox>
#include <QDialog>
#include <functional>

#include "core/options_form.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QTabWidget;

namespace zd::ui {

struct AppContext;

enum class OptionsPage { Upload, Proxy };

// Opens the dialog modally on `first` page. Returns true when the user pressed OK and the
// options were taken over and saved.
bool ShowOptionsDialog(QWidget* parent, AppContext& ctx, OptionsPage first);

// An edit with a stepper: the edit (`lineEdit()`, named after the field's edit) holds any text,
// the stepper moves a valid value by its step within its range and writes plain digits.
class IntStepper : public QAbstractSpinBox {
  Q_OBJECT
 public:
  IntStepper(OptionsField field, const QString& stepperName, const QString& editName,
             QWidget* parent);
  QLineEdit* edit() const { return lineEdit(); }
  void setValue(int v);
  void stepBy(int steps) override;
  QValidator::State validate(QString&, int&) const override { return QValidator::Acceptable; }
  void fixup(QString&) const override {}

 protected:
  StepEnabled stepEnabled() const override;

 private:
  OptionsField field_;
  int last_ = 0;  // last value written, where a broken text steps from
};

class TfOptions : public QDialog {
  Q_OBJECT
 public:
  struct Deps {
    TUserOptions& options;
    Dialogs& dialogs;
    EventLog& log;
    ProxyListSource proxySource = ProxyListFromEnvironment;
    std::function<void()> recreateServiceProxy;  // after the proxy settings changed
    std::function<void()> saveUserOptions;
  };
  TfOptions(Deps deps, OptionsPage first, QWidget* parent = nullptr);

  // The fields as they stand.
  OptionsForm form() const;
  // Shows the first fault (message box, page, focus, selection); true when there is none.
  bool ValidateOptions();

 private:
  QWidget* buildUploadPage();
  QWidget* buildProxyPage();
  void fill(const OptionsForm& f);
  void updateStates();
  void report(const OptionsFormError& err);
  void pageChanged(int index);
  void okClicked();
  IntStepper* stepperOf(OptionsField f) const;

  Deps deps_;
  QTabWidget* pages_ = nullptr;
  QWidget* upload_ = nullptr;
  QWidget* proxy_ = nullptr;
  int shownPage_ = 0;
  bool revertingPage_ = false;

  IntStepper* maxThreads_ = nullptr;
  IntStepper* segmentSize_ = nullptr;
  IntStepper* speedLimit_ = nullptr;
  IntStepper* retryDelay_ = nullptr;
  IntStepper* retries_ = nullptr;
  QCheckBox* limitSpeed_ = nullptr;
  QCheckBox* alwaysRetry_ = nullptr;
  QLabel* speedUnit_ = nullptr;
  QLabel* retriesLabel_ = nullptr;

  QCheckBox* useProxy_ = nullptr;
  QCheckBox* useSystem_ = nullptr;
  QCheckBox* authenticate_ = nullptr;
  QLineEdit* server_ = nullptr;
  QLineEdit* port_ = nullptr;
  QLineEdit* user_ = nullptr;
  QLineEdit* password_ = nullptr;
  QLabel* serverLabel_ = nullptr;
  QLabel* portLabel_ = nullptr;
  QLabel* userLabel_ = nullptr;
  QLabel* passwordLabel_ = nullptr;
};

}  // namespace zd::ui
