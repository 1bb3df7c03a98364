// Formula of CALC-1.
CalcFormulaPage {
    calcIndex: 0
}
