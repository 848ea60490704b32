// The choices a person makes in small windows: a municipality by code or
// name, a file of a given kind in the last folder used, and the answer of a
// question that must not be given by a stray Enter.
#include "test_util.h"
#include "ui/file_dialogs.h"
#include "ui/municipality_picker.h"
#include "ui/qt_dialogs.h"

#include "data/app_state.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace demovia;
using namespace demovia::ui;

namespace {

// The reference tables the program ships; the state of an open project of uf.
AppState stateOf(const char* uf)
{
    AppState s;
    s.appDir = test::appDir();
    s.statusUf = std::string("UF = ") + uf;
    return s;
}

TEST(MunicipalityPicker, FindsByAnyCodeOrPartOfTheNameAndGivesTheCode)
{
    const AppState acre = stateOf("12");
    MunicipalityPicker picker(acre);
    for (const char* typed : {"rio br", "Rio Br", "1200401", "120040", "0040"}) {
        SCOPED_TRACE(typed);
        EXPECT_EQ(picker.offers(typed), QStringList{"Rio Branco  (0040 · 1200401)"});
        picker.setText(typed);
        EXPECT_EQ(picker.code(), "0040");
    }
    // Typed, then chosen from the list: the box shows the code and the name.
    picker.clear();
    picker.show();
    QApplication::setActiveWindow(&picker);
    picker.setFocus();
    QTest::keyClicks(&picker, "rio br");
    QAbstractItemView* list = picker.picker()->popup();
    ASSERT_TRUE(list->isVisible());
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(picker.text(), "0040 - Rio Branco");
    EXPECT_EQ(picker.code(), "0040");
    picker.setText("9999");
    EXPECT_EQ(picker.code(), "9999"); // the page says it has no such municipality
    picker.showCode("0040");
    EXPECT_EQ(picker.text(), "0040 - Rio Branco");

    picker.setText("");
    EXPECT_EQ(picker.code("0000"), "0000");
    picker.setText("Uber");
    EXPECT_THROW(picker.code(), Error); // not in Acre

    const AppState minas = stateOf("31");
    MunicipalityPicker mg(minas);
    EXPECT_EQ(mg.offers("Uber").size(), 2);
    mg.setText("Uber");
    EXPECT_THROW(mg.code(), Error); // two: the person chooses
    mg.setText("uberlândia");
    EXPECT_EQ(mg.code(), "7020");
}

TEST(MunicipalityPicker, AComboOfEntriesFindsByName)
{
    const AppState minas = stateOf("31");
    QComboBox combo;
    combo.addItems({"7010 - Uberaba", "7020 - Uberlândia", "7200 - Visconde do Rio Branco"});
    combo.setCurrentIndex(2);
    addMunicipalitySearch(&combo, minas);
    combo.show();
    combo.setFocus();
    combo.lineEdit()->clear();
    QTest::keyClicks(combo.lineEdit(), "Uber");
    QCompleter* c = combo.completer();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->model()->rowCount(), 2);
    // A text naming one entry selects it when the box is left.
    combo.lineEdit()->setText("uberl");
    emit combo.lineEdit()->editingFinished();
    EXPECT_EQ(combo.currentText(), "7020 - Uberlândia");
    // One naming several gives the box back its entry.
    combo.lineEdit()->setText("Uber");
    emit combo.lineEdit()->editingFinished();
    EXPECT_EQ(combo.currentText(), "7020 - Uberlândia");
}

TEST(FileDialogs, OneFilterPerKindAndEveryFileLast)
{
    EXPECT_EQ(fileFilters({FileKind::Dbase, FileKind::Text, FileKind::Sheet, FileKind::Png, FileKind::Pdf}),
              (QStringList{"Tabela dBase (*.dbf)", "Texto (*.txt *.csv)", "Planilha (*.xlsx)", "Imagem PNG (*.png)",
                           "PDF (*.pdf)", "Todos os arquivos (*)"}));
}

TEST(FileDialogs, ANameWithoutExtensionTakesTheChosenKinds)
{
    struct Case {
        const char* file;
        const char* filter;
        const char* expected;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"/tmp/mediana", "Imagem PNG (*.png)", "/tmp/mediana.png"},
             {"/tmp/mediana.svg", "Imagem PNG (*.png)", "/tmp/mediana.svg"},
             {"/tmp/dados", "Texto (*.txt *.csv)", "/tmp/dados.txt"},
             {"/tmp/pasta.v2/mapa", "PDF (*.pdf)", "/tmp/pasta.v2/mapa.pdf"},
             {"/tmp/qualquer", "Todos os arquivos (*)", "/tmp/qualquer"},
             {"", "Imagem PNG (*.png)", ""}})
        EXPECT_EQ(withFilterSuffix(c.file, c.filter), c.expected) << c.file << " " << c.filter;
}

TEST(FileDialogs, TheSaveDialogAddsTheExtensionOfTheKindChosenAndRemembersTheFolder)
{
    test::TempDir dir;
    const QString folder = QString::fromStdString(dir.path().string());
    std::unique_ptr<QFileDialog> d(makeSaveDialog(nullptr, "Salvar gráfico",
                                                  fileFilters({FileKind::Png, FileKind::Svg, FileKind::Pdf}), folder));
    d->show();
    auto* kinds = d->findChild<QComboBox*>("fileTypeCombo");
    ASSERT_NE(kinds, nullptr);
    ASSERT_EQ(kinds->count(), 4);
    // The person picks "PDF" and types "mediana".
    kinds->setCurrentIndex(2);
    emit kinds->activated(2);
    d->selectFile("mediana");
    static_cast<QDialog*>(d.get())->accept(); // as the Save button does
    const QString chosen = chosenFile(*d);
    EXPECT_EQ(chosen.toStdString(), (folder + "/mediana.pdf").toStdString());

    rememberFolder(chosen);
    EXPECT_EQ(lastFolder("/outra"), folder);
    rememberFolder(folder + "/sumiu/x.png"); // a folder that no longer exists
    EXPECT_EQ(lastFolder("/outra"), "/outra");
}

TEST(Questions, EndWithAQuestionMarkAndEnterAnswersNo)
{
    EXPECT_EQ(questionText("O município X será excluído.\n\nContinuar com a exclusão"),
              "O município X será excluído.\n\nContinuar com a exclusão?");
    EXPECT_EQ(questionText("Deseja continuar?"), "Deseja continuar?");

    QtDialogs qt;
    QString shown, defaultButton;
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown = box->text();
            defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
            QTest::keyClick(box, Qt::Key_Return);
        }
    });
    EXPECT_FALSE(qt.confirm("Você está para excluir o projeto AC.\n\nContinuar"));
    EXPECT_EQ(shown, "Você está para excluir o projeto AC.\n\nContinuar?");
    EXPECT_EQ(defaultButton, "&Não");
}

} // namespace
