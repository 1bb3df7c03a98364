// Configuration of CALC-1.
CalcConfigurationPage {
    calcIndex: 0
}
