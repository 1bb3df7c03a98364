/*
 * Fills the correction coefficients from the persistent settings, once, at construction. One
 * helper handles each coefficient through pointers to its field, getter and setter, so a new
 * coefficient needs a single further call with its default.
 */
#include "channels/AnalogCalibration.h"

#include "device/PersistentSettings.h"

namespace {

using Settings = managers::PersistentSettings;

} // namespace

AnalogCalibration::AnalogCalibration(QObject *parent) : QObject(parent)
{
    Settings *settings = Settings::getInstance();
    // A missing key gets its default, written back so that the file shows every coefficient; a
    // text that is no number counts as 0 and stays as it is.
    auto load
        = [this, settings](qint32 AnalogCalibration::*field, QString (Settings::*getter)() const,
              void (Settings::*setter)(const QString &), qint32 fallback) {
              const QString text = (settings->*getter)();
              if (text.isEmpty()) {
                  // An empty text counts as missing.
                  this->*field = fallback;
                  (settings->*setter)(QString::number(fallback));
                  return;
              }
              bool ok = false;
              // Only a whole number within 32 bits parses: "1073741824" is 1.0, while "1.5" or
              // "2147483648" fail and give 0, not the fallback.
              const qint32 value = text.toInt(&ok);
              this->*field = ok ? value : 0;
          };
    // Within each set the defaults are 0, 1.0 and 0 in order. In a quadratic correction the middle
    // one is the linear term, so an unconfigured input passes unchanged.
    load(&AnalogCalibration::m_FREMD1_U_Param1, &Settings::ADC_FREMD1_U_Param1,
        &Settings::setADC_FREMD1_U_Param1, 0);
    load(&AnalogCalibration::m_FREMD1_U_Param2, &Settings::ADC_FREMD1_U_Param2,
        &Settings::setADC_FREMD1_U_Param2, kQ30One);
    load(&AnalogCalibration::m_FREMD1_U_Param3, &Settings::ADC_FREMD1_U_Param3,
        &Settings::setADC_FREMD1_U_Param3, 0);
    load(&AnalogCalibration::m_FREMD2_U_Param1, &Settings::ADC_FREMD2_U_Param1,
        &Settings::setADC_FREMD2_U_Param1, 0);
    load(&AnalogCalibration::m_FREMD2_U_Param2, &Settings::ADC_FREMD2_U_Param2,
        &Settings::setADC_FREMD2_U_Param2, kQ30One);
    load(&AnalogCalibration::m_FREMD2_U_Param3, &Settings::ADC_FREMD2_U_Param3,
        &Settings::setADC_FREMD2_U_Param3, 0);
    load(&AnalogCalibration::m_FREMD1_I_Param1, &Settings::ADC_FREMD1_I_Param1,
        &Settings::setADC_FREMD1_I_Param1, 0);
    load(&AnalogCalibration::m_FREMD1_I_Param2, &Settings::ADC_FREMD1_I_Param2,
        &Settings::setADC_FREMD1_I_Param2, kQ30One);
    load(&AnalogCalibration::m_FREMD1_I_Param3, &Settings::ADC_FREMD1_I_Param3,
        &Settings::setADC_FREMD1_I_Param3, 0);
    load(&AnalogCalibration::m_FREMD2_I_Param1, &Settings::ADC_FREMD2_I_Param1,
        &Settings::setADC_FREMD2_I_Param1, 0);
    load(&AnalogCalibration::m_FREMD2_I_Param2, &Settings::ADC_FREMD2_I_Param2,
        &Settings::setADC_FREMD2_I_Param2, kQ30One);
    load(&AnalogCalibration::m_FREMD2_I_Param3, &Settings::ADC_FREMD2_I_Param3,
        &Settings::setADC_FREMD2_I_Param3, 0);
    // This set is numbered from 0, so its Param1 is the middle coefficient and takes the default
    // of 1.0 that Param2 has in the other sets.
    load(&AnalogCalibration::m_ODUParam0, &Settings::ADC_ODUParam0, &Settings::setADC_ODUParam0, 0);
    load(&AnalogCalibration::m_ODUParam1, &Settings::ADC_ODUParam1, &Settings::setADC_ODUParam1,
        kQ30One);
    load(&AnalogCalibration::m_ODUParam2, &Settings::ADC_ODUParam2, &Settings::setADC_ODUParam2, 0);
}
