#pragma once

#include <QObject>
#include <QtGlobal>

// Coefficients of the quadratic correction of the analog inputs' active signal conditioning, in
// Q30 fixed point (1 << 30 is 1.0): one set for the INA inputs and one for each AUX input and
// signal kind. Loaded from the settings at construction; the setters change only the values held
// here (the settings store has stored the new value already). GUI thread only.
class AnalogCalibration : public QObject
{
    Q_OBJECT

public:
    static constexpr qint32 kQ30One = 0x40000000;

    explicit AnalogCalibration(QObject *parent = nullptr);

    qint32 getFREMD1_U_Param1() const { return m_FREMD1_U_Param1; }
    void setFREMD1_U_Param1(qint32 value) { m_FREMD1_U_Param1 = value; }
    qint32 getFREMD1_U_Param2() const { return m_FREMD1_U_Param2; }
    void setFREMD1_U_Param2(qint32 value) { m_FREMD1_U_Param2 = value; }
    qint32 getFREMD1_U_Param3() const { return m_FREMD1_U_Param3; }
    void setFREMD1_U_Param3(qint32 value) { m_FREMD1_U_Param3 = value; }
    qint32 getFREMD2_U_Param1() const { return m_FREMD2_U_Param1; }
    void setFREMD2_U_Param1(qint32 value) { m_FREMD2_U_Param1 = value; }
    qint32 getFREMD2_U_Param2() const { return m_FREMD2_U_Param2; }
    void setFREMD2_U_Param2(qint32 value) { m_FREMD2_U_Param2 = value; }
    qint32 getFREMD2_U_Param3() const { return m_FREMD2_U_Param3; }
    void setFREMD2_U_Param3(qint32 value) { m_FREMD2_U_Param3 = value; }
    qint32 getFREMD1_I_Param1() const { return m_FREMD1_I_Param1; }
    void setFREMD1_I_Param1(qint32 value) { m_FREMD1_I_Param1 = value; }
    qint32 getFREMD1_I_Param2() const { return m_FREMD1_I_Param2; }
    void setFREMD1_I_Param2(qint32 value) { m_FREMD1_I_Param2 = value; }
    qint32 getFREMD1_I_Param3() const { return m_FREMD1_I_Param3; }
    void setFREMD1_I_Param3(qint32 value) { m_FREMD1_I_Param3 = value; }
    qint32 getFREMD2_I_Param1() const { return m_FREMD2_I_Param1; }
    void setFREMD2_I_Param1(qint32 value) { m_FREMD2_I_Param1 = value; }
    qint32 getFREMD2_I_Param2() const { return m_FREMD2_I_Param2; }
    void setFREMD2_I_Param2(qint32 value) { m_FREMD2_I_Param2 = value; }
    qint32 getFREMD2_I_Param3() const { return m_FREMD2_I_Param3; }
    void setFREMD2_I_Param3(qint32 value) { m_FREMD2_I_Param3 = value; }
    qint32 getODUParam0() const { return m_ODUParam0; }
    void setODUParam0(qint32 value) { m_ODUParam0 = value; }
    qint32 getODUParam1() const { return m_ODUParam1; }
    void setODUParam1(qint32 value) { m_ODUParam1 = value; }
    qint32 getODUParam2() const { return m_ODUParam2; }
    void setODUParam2(qint32 value) { m_ODUParam2 = value; }

private:
    qint32 m_FREMD1_U_Param1 = 0;
    qint32 m_FREMD1_U_Param2 = kQ30One;
    qint32 m_FREMD1_U_Param3 = 0;
    qint32 m_FREMD2_U_Param1 = 0;
    qint32 m_FREMD2_U_Param2 = kQ30One;
    qint32 m_FREMD2_U_Param3 = 0;
    qint32 m_FREMD1_I_Param1 = 0;
    qint32 m_FREMD1_I_Param2 = kQ30One;
    qint32 m_FREMD1_I_Param3 = 0;
    qint32 m_FREMD2_I_Param1 = 0;
    qint32 m_FREMD2_I_Param2 = kQ30One;
    qint32 m_FREMD2_I_Param3 = 0;
    qint32 m_ODUParam0 = 0;
    qint32 m_ODUParam1 = kQ30One;
    qint32 m_ODUParam2 = 0;
};
