#pragma once
// The Resources page: every resource of the loaded package as a tree (type,
// name, language, with sizes) and beside it a view of the selected one:
// version information as a table (the fixed part and every string), a form
// as the .dfm text the IDE writes (with "Save as .dfm..."), a bitmap or icon
// as a picture, a string table as id and text rows, anything else as a hex
// dump. The reading is the core's (resources/); the page reads the loaded
// package when it is shown or when a package is loaded while it shows.

#include "package/LoadedPackage.h"
#include "resources/ResourceDirectory.h"

#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class QTreeWidget;

namespace quillon::gui {

class Dialogs;
class PackageSession;

class ResourcesPage : public QWidget {
    Q_OBJECT
public:
    // The tree's columns.
    enum Column { NameColumn, SizeColumn, ColumnCount };
    // The role of a language item's column 0 that holds the resource's index
    // in resources().
    static constexpr int ResourceIndexRole = Qt::UserRole + 1;
    // The views of the stack, in their order.
    enum View { EmptyView, VersionView, FormView, ImageView, StringsView, HexView };

    ResourcesPage(PackageSession& session, Dialogs& dialogs, QWidget* parent);
    ~ResourcesPage() override;

    // The page came to the front: reads the loaded package unless the page
    // shows it already; empties the page when nothing is loaded.
    void pageShown();
    // Shows the resource of the tree's current item.
    void showCurrent();
    // Asks for a file and writes the shown form's text to it.
    void saveForm();

    // What the page shows: the resources of the package it read.
    const std::vector<ResourceEntry>& resources() const { return m_resources; }
    // The text of the form on view, as bytes the IDE writes; empty when no
    // form is on view.
    const std::string& shownFormText() const { return m_formText; }

    QLabel* ResourceLabel = nullptr;
    QTreeWidget* ResourceTree = nullptr;
    QLabel* ResourceInfoLabel = nullptr;
    QStackedWidget* ResourceView = nullptr;
    QTableWidget* ResourceVersionTable = nullptr;
    QPlainTextEdit* ResourceFormText = nullptr;
    QPushButton* SaveFormBtn = nullptr;
    QLabel* ResourceImage = nullptr;
    QTableWidget* ResourceStringTable = nullptr;
    QPlainTextEdit* ResourceHexView = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void clearView();
    void readPackage();
    void showVersion(const ResourceEntry& e);
    void showForm(const ResourceEntry& e);
    void showImage(const ResourceEntry& e);
    void showStrings(const ResourceEntry& e);
    void showHex(const ResourceEntry& e);
    void showMessage(const QString& text);

    PackageSession& m_session;
    Dialogs& m_dialogs;
    // The package the page shows (its bytes back m_resources).
    std::shared_ptr<const LoadedPackage> m_package;
    std::vector<ResourceEntry> m_resources;
    std::string m_formText;
    std::string m_formClass;
};

} // namespace quillon::gui
