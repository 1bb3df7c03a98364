// Input 2 of CALC-2.
CalcInputPage {
    calcIndex: 1
    slot: 1
}
