#include "hlavni.h"

#include "model/Cp1250.h"
#include "model/MapModel.h"

TForm1* Form1 = nullptr;

TForm1::TForm1(QWidget* parent) : QMainWindow(parent) {
    setObjectName("Form1");
    FormCreate();
}

void TForm1::FormCreate() {
    SetFileName(kv::CurrentFileName);
    kv::ClearMap();
}

void TForm1::SetFileName(const std::string& name) {
    kv::CurrentFileName = name;
    setWindowTitle(kv::FromCp1250("Kavrel Map Editor - " + name));
}
