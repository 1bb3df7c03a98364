// Formula of CALC-2.
CalcFormulaPage {
    calcIndex: 1
}
