// Input 3 of CALC-1.
CalcInputPage {
    calcIndex: 0
    slot: 2
}
