// The main window.
#pragma once

#include <QMainWindow>
#include <string>

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);

    void SetFileName(const std::string& name);

private:
    void FormCreate();
};

extern TForm1* Form1;
