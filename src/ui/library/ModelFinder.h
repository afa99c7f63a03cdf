#pragma once
// Find and Show model: a keyword from the query dialog fills the found-model
// selector with the models containing it; Show reads the chosen one from
// the library. The last confirmed keyword belongs to the window that owns
// this finder, so Cancel repeats the previous search.
#include <QObject>
#include <QString>
#include <vector>

#include "codedb/ProjectorRecord.h"

class QComboBox;
class QWidget;

namespace ui {

class LibraryWorker;

class ModelFinder : public QObject {
    Q_OBJECT
public:
    // Searches through `worker`, on its worker thread.
    ModelFinder(LibraryWorker& worker, QWidget* window, QComboBox* foundModels);

    const QString& lastKeyword() const { return m_keyword; }
    // The worker searches another library from now on; the found models of
    // the old one go.
    void forgetLibrary();

public slots:
    void findModel();
    void showModel();

signals:
    // The record of the chosen entry, read again from the library.
    void recordFound(const codedb::ProjectorRecord& record);

private:
    LibraryWorker& m_worker;
    QWidget* m_window;
    QComboBox* m_foundModels;
    QString m_keyword;
    // The records of the last search; each entry holds its index here, so
    // two records of one name stay two.
    std::vector<codedb::ProjectorRecord> m_found;
};

}  // namespace ui
