import { createRoot } from 'react-dom/client';
import '../styles/desktop.css';
import '../styles/sto.css';
import '../styles/sto-pieces.css';
import { App } from './App';

const root = document.getElementById('root');
if (root) createRoot(root).render(<App />);
