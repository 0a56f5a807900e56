#pragma once

#include <QPixmap>
#include <QString>

namespace ui {

// Pictures drawn by the program itself: the design car, the board's three
// action pictures and the status pictures (also written as PNG files for the
// picture folder).
enum class Picture { DesignCar, Problems, OnHold, TakeOver, Exit, TakeOverButton, Insert,
                     EmInspecao, Aprovado, AguardandoPeca, AguardandoAprovacao, EmOrcamento, EmGarantia, EmBonificacao };

QPixmap drawPicture(Picture which, int size);

// Writes the seven status pictures as PNG files into dir; false on failure.
bool writeStatusPictures(const QString& dir, int size = 210);

} // namespace ui
