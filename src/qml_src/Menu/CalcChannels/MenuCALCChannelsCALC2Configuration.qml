// Configuration of CALC-2.
CalcConfigurationPage {
    calcIndex: 1
}
