// Return documents owed by suppliers with the money received for them (by hand or matched from a bank
// statement read in the page), their print view and CSV, and the cost of stock that left by batches.
import { useState } from 'react';
import { CrmLink } from '../../shared/CrmLink';
import { CrmMessages } from '../../shared/CrmMessages';
import { useCrmAction, useCrmQuery } from '../../shared/useCrm';
import { BankStatementPanel } from './finances/BankStatementPanel';
import { CostPanel } from './finances/CostPanel';
import type { Financials } from './finances/financeTypes';
import { ReturnDocumentsPanel } from './finances/ReturnDocumentsPanel';
import { ReturnPrintView } from './finances/ReturnPrintView';
import './finances/finances.css';

const LOAD_FAILED = 'Не удалось загрузить документы и себестоимость.';

export default function StockFinancesPage() {
  const query = useCrmQuery<Financials>('/partner/native-crm/stock/financials', { refusal: () => LOAD_FAILED, failed: LOAD_FAILED });
  const action = useCrmAction();
  const [printId, setPrintId] = useState('');
  const data = query.data;
  const printed = data?.documents.find((doc) => doc.id === printId);

  return (
    <div className="sto-page sto-sf-page">
      <CrmLink href="/stock/procurement">← Закупки и склад</CrmLink>
      <h1>Возвратные документы и себестоимость</h1>
      <p className="sto-sf-muted">
        Документы формируются по фактическим возвратам из партий. Поступление денег отмечается вручную после сверки банка или кассы, не
        автоматически.
      </p>
      {!data && query.loading ? <p>Загрузка…</p> : null}
      <CrmMessages error={action.error || query.error} notice={action.notice} />
      <BankStatementPanel documents={data?.documents ?? []} action={action} reload={query.reload} />
      <ReturnDocumentsPanel
        documents={data?.documents ?? []}
        loaded={Boolean(data)}
        action={action}
        reload={query.reload}
        onPrint={(doc) => setPrintId(doc.id)}
      />
      <CostPanel summary={data?.summary ?? []} allocations={data?.allocations ?? []} />
      {printed ? <ReturnPrintView doc={printed} onClose={() => setPrintId('')} /> : null}
    </div>
  );
}
